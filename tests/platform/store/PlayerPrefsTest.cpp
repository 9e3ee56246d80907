// The world's store and remembered password as the game reaches them: values per world, profiles, and
// the move of a plain remembered password into protected storage.
#include "platform/store/PlayerPrefs.h"

#include <gtest/gtest.h>

#include "platform/core/World.h"
#include "support/TempDir.h"

namespace sk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// location puts the profile's files in one directory and the device key in another. A test that
// ends one World and opens the same location in a new one sees what was kept on disk.
class PlayerPrefsTest : public ::testing::Test {
protected:
    TempDir profileDir{"skirmish-profile"};
    TempDir deviceDir{"skirmish-device"};
    ProfileLocation location{profileDir.path(), deviceDir / "device.key"};

    // Everything on disk that belongs to the profile's key/value store.
    std::string storeBytes() const {
        // A value may still be in the -wal file only, or remain there after a later change, so
        // both files are searched.
        std::string all;
        for (const char* suffix : {"", "-wal"})
            all += test::readWholeFile(location.storeFile().string() + suffix);
        return all;
    }
    bool logMentions(World& w, const std::string& text) const {
        for (const auto& e : w.log().entries())
            if (e.text.find(text) != std::string::npos) return true;
        return false;
    }
};

// No profile is opened, so the values live in memory only, and each world's PlayerPrefs must hold
// its own.
TEST_F(PlayerPrefsTest, EachWorldHasItsOwnValues) {
    World a, b;
    PlayerPrefs& pa = a.system<PlayerPrefs>();
    PlayerPrefs& pb = b.system<PlayerPrefs>();
    pa.setInt("Level", 7);
    pa.setFloat("sens", 2.8f);
    pa.setString("GuestName", "Rook");
    // This is checked before b sets its own Level, as otherwise a shared store could go unnoticed.
    EXPECT_FALSE(pb.hasKey("Level"));
    pb.setInt("Level", 2);
    EXPECT_EQ(pb.getInt("Level"), 2);
    EXPECT_EQ(pa.getInt("Level"), 7);
    EXPECT_EQ(pa.getFloat("sens"), 2.8f);
    EXPECT_EQ(pa.getString("GuestName"), "Rook");
    EXPECT_EQ(pa.getString("Clan"), "");
    pa.deleteKey("GuestName");
    EXPECT_FALSE(pa.hasKey("GuestName"));
}

TEST_F(PlayerPrefsTest, AProfileKeepsValuesAcrossWorlds) {
    {
        World w;
        // Written before the profile opened: newer than the file, so it is kept.
        w.system<PlayerPrefs>().setInt("Agree", 1);
        // Opening merges in both directions: the file's values become readable, and those already
        // set in memory are carried into the file.
        w.system<PlayerPrefs>().openProfile(location);
        ASSERT_TRUE(w.system<PlayerPrefs>().persistent());
        w.system<PlayerPrefs>().setInt("Kills", 12);
        w.system<PlayerPrefs>().setString("RoomName", "Room 512");
        w.system<PlayerPrefs>().save();
    }
    World w;
    w.system<PlayerPrefs>().openProfile(location);
    EXPECT_EQ(w.system<PlayerPrefs>().getInt("Agree"), 1);
    EXPECT_EQ(w.system<PlayerPrefs>().getInt("Kills"), 12);
    EXPECT_EQ(w.system<PlayerPrefs>().getString("RoomName"), "Room 512");
}

// PlayerPrefs treats the key "password" apart from the others: setString(), getString(), hasKey()
// and deleteKey() all work on the protected credentials, while the store underneath never sees the
// key.
TEST_F(PlayerPrefsTest, TheRememberedPasswordNeverReachesTheStoreOrTheLog) {
    const std::string secret = "s3cret-pa55";
    {
        World w;
        w.system<PlayerPrefs>().openProfile(location);
        w.system<PlayerPrefs>().setString("username", "a@b.c");
        w.system<PlayerPrefs>().setString("password", secret);
        EXPECT_EQ(w.system<PlayerPrefs>().getString("password"), secret);
        EXPECT_TRUE(w.system<PlayerPrefs>().hasKey("password"));
        EXPECT_EQ(w.system<PlayerPrefs>().rememberedPassword(), secret);
        EXPECT_FALSE(w.system<PlayerPrefs>().store().hasKey("password"));
        EXPECT_FALSE(logMentions(w, secret));
    }
    // The world has ended by now, so everything it had to write is on disk when the bytes are
    // searched.
    EXPECT_EQ(storeBytes().find(secret), std::string::npos);
    EXPECT_EQ(test::readWholeFile(location.credentialsFile()).find(secret), std::string::npos);

    World w;
    w.system<PlayerPrefs>().openProfile(location);
    // The new world can read the password only from the credentials file and the device key at the
    // same location.
    EXPECT_EQ(w.system<PlayerPrefs>().getString("password"), secret);
    w.system<PlayerPrefs>().deleteKey("password");
    EXPECT_FALSE(w.system<PlayerPrefs>().hasKey("password"));
    EXPECT_EQ(w.system<PlayerPrefs>().getString("password"), "");
}

// plain maps store keys to the passwords found under them; expected is the one that must remain
// once they have been moved.
struct PlainPassword {
    const char* name;
    std::map<std::string, std::string> plain;  // left in the store by an earlier installation
    std::string expected;
};

class PlainPasswordTest : public PlayerPrefsTest, public ::testing::WithParamInterface<PlainPassword> {};

TEST_P(PlainPasswordTest, IsMovedToProtectedStorageAndDeletedFromTheStore) {
    {
        // The old state is written through KeyValueStore itself, because PlayerPrefs would divert
        // the password and leave no plain copy to move.
        Log log;
        auto store = KeyValueStore::open(location.storeFile(), log);
        for (const auto& [key, value] : GetParam().plain)
            ASSERT_TRUE(store->setString(key, value).ok());
        // An ordinary value beside the password shows that the move leaves the rest of the store
        // alone.
        ASSERT_TRUE(store->setInt("Level", 9).ok());
        ASSERT_TRUE(store->save().ok());
    }
    {
        World w;
        w.system<PlayerPrefs>().openProfile(location);
        EXPECT_EQ(w.system<PlayerPrefs>().getString("password"), GetParam().expected)
            << "pre-fills the login form";
        EXPECT_EQ(w.system<PlayerPrefs>().getInt("Level"), 9);
        // The log tells that a move took place, but none of the moved values may appear in it.
        EXPECT_TRUE(w.log().contains("moved to protected storage"));
        for (const auto& [key, value] : GetParam().plain)
            EXPECT_FALSE(logMentions(w, value));
    }
    // Not even the bytes of the deleted rows stay behind in the store's files.
    for (const auto& [key, value] : GetParam().plain)
        EXPECT_EQ(storeBytes().find(value), std::string::npos) << key;
    Log log;
    auto store = KeyValueStore::open(location.storeFile(), log);
    EXPECT_FALSE(store->hasKey("password"));
    EXPECT_FALSE(store->hasKey("RememberedPassword"));
    // The store is closed before the next world opens the same file.
    store.reset();
    World w;
    w.system<PlayerPrefs>().openProfile(location);
    EXPECT_EQ(w.system<PlayerPrefs>().getString("password"), GetParam().expected)
        << "kept in protected storage";
    // The second opening finds no plain password any more, so there is nothing to move or report.
    EXPECT_FALSE(w.log().contains("moved to protected storage")) << "moved only once";
}

// When both keys are present, the value under "password" wins, and the other is deleted without
// being used.
INSTANTIATE_TEST_SUITE_P(
    Keys, PlainPasswordTest,
    ::testing::Values(
        PlainPassword{"UnderPassword", {{"password", "old-pass-1"}}, "old-pass-1"},
        PlainPassword{"UnderRememberedPassword", {{"RememberedPassword", "old-pass-2"}}, "old-pass-2"},
        PlainPassword{"UnderBoth", {{"password", "newer"}, {"RememberedPassword", "older"}}, "newer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerPrefsTest, TheProfileOptionOrTheEnvironmentChoosesTheFiles) {
    const char* oldProfile = ::getenv("SKIRMISH_PROFILE");
    const char* oldConfig = ::getenv("XDG_CONFIG_HOME");
    // The values are copied because setenv may invalidate the pointers from getenv. Afterwards the
    // pointers only tell whether a variable was set at all.
    std::string savedProfile = oldProfile ? oldProfile : "", savedConfig = oldConfig ? oldConfig : "";
    ::setenv("XDG_CONFIG_HOME", deviceDir.path().c_str(), 1);
    ::setenv("SKIRMISH_PROFILE", (profileDir / "from-env").c_str(), 1);
    {
        World w;
        // A path given as an option takes precedence over SKIRMISH_PROFILE, which is set at the
        // same time.
        ASSERT_TRUE(w.system<PlayerPrefs>().openResolvedProfile((profileDir / "from-option").string()).ok());
        w.system<PlayerPrefs>().setInt("Level", 1);
        w.system<PlayerPrefs>().rememberPassword("pw");
    }
    {
        World w;
        // An empty option falls back to the environment variable.
        ASSERT_TRUE(w.system<PlayerPrefs>().openResolvedProfile("").ok());
        w.system<PlayerPrefs>().setInt("Level", 2);
    }
    EXPECT_TRUE(fs::exists(profileDir / "from-option" / "store.db"));
    EXPECT_TRUE(fs::exists(profileDir / "from-option" / "credentials.bin"));
    EXPECT_TRUE(fs::exists(profileDir / "from-env" / "store.db"));
    // The key's place comes from XDG_CONFIG_HOME and not from the profile, so both profiles share
    // it.
    EXPECT_TRUE(fs::exists(deviceDir / "skirmish" / "device.key"))
        << "the key lives apart from every profile";
    World w;
    ASSERT_TRUE(w.system<PlayerPrefs>().openResolvedProfile((profileDir / "from-option").string()).ok());
    // Level is 1 and not the 2 written last, which shows that the two profiles do not mix.
    EXPECT_EQ(w.system<PlayerPrefs>().getInt("Level"), 1);
    EXPECT_EQ(w.system<PlayerPrefs>().rememberedPassword(), "pw");
    // A variable that was not set before is removed again, because an empty value is not the same
    // as none.
    oldProfile ? ::setenv("SKIRMISH_PROFILE", savedProfile.c_str(), 1) : ::unsetenv("SKIRMISH_PROFILE");
    oldConfig ? ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(PlayerPrefsTest, AProfileThatCannotExistKeepsTheGameGoingInMemory) {
    // A regular file where the profile directory should be.
    test::writeWholeFile(profileDir / "blocked", "not a directory");
    // The key's path runs through the same regular file, so neither the store nor the credentials
    // can be created on disk.
    ProfileLocation blocked{profileDir / "blocked", profileDir / "blocked" / "device.key"};
    World w;
    w.system<PlayerPrefs>().openProfile(blocked);
    EXPECT_FALSE(w.system<PlayerPrefs>().persistent());
    EXPECT_FALSE(w.system<PlayerPrefs>().credentials().persistent());
    EXPECT_TRUE(w.log().contains("kept in memory only", LogLevel::Error));
    w.system<PlayerPrefs>().setInt("Level", 3);
    w.system<PlayerPrefs>().setString("password", "pw");
    // Ordinary values and the password both stay readable for as long as this world lives.
    EXPECT_EQ(w.system<PlayerPrefs>().getInt("Level"), 3);
    EXPECT_EQ(w.system<PlayerPrefs>().getString("password"), "pw");
    // The file in the way is neither replaced nor moved.
    EXPECT_EQ(test::readWholeFile(profileDir / "blocked"), "not a directory");
}

// A number under the password key is dropped with a logged error and not turned into text, so the
// key stays absent and getInt() gives its default of 0.
TEST_F(PlayerPrefsTest, APasswordKeyRefusesNumbers) {
    World w;
    w.system<PlayerPrefs>().setInt("password", 1234);
    EXPECT_FALSE(w.system<PlayerPrefs>().hasKey("password"));
    EXPECT_EQ(w.system<PlayerPrefs>().getInt("password"), 0);
    EXPECT_TRUE(w.log().contains("text only", LogLevel::Error));
}

}  // namespace
}  // namespace sk
