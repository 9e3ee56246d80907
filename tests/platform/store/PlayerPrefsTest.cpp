// The world's store and remembered password as the game reaches them: static helpers, profiles, and
// the move of a plain remembered password into protected storage.
#include "platform/store/PlayerPrefs.h"

#include <gtest/gtest.h>

#include "platform/core/World.h"
#include "support/TempDir.h"

namespace sk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

class PlayerPrefsTest : public ::testing::Test {
protected:
    TempDir profileDir{"skirmish-profile"};
    TempDir deviceDir{"skirmish-device"};
    ProfileLocation location{profileDir.path(), deviceDir / "device.key"};

    // Everything on disk that belongs to the profile's key/value store.
    std::string storeBytes() const {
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

TEST_F(PlayerPrefsTest, StaticHelpersUseTheCurrentWorld) {
    World a, b;
    {
        World::Scope scope(a);
        PlayerPrefs::SetInt("Level", 7);
        PlayerPrefs::SetFloat("sens", 2.8f);
        PlayerPrefs::SetString("GuestName", "Rook");
    }
    World::Scope scope(b);
    EXPECT_FALSE(PlayerPrefs::HasKey("Level"));
    PlayerPrefs::SetInt("Level", 2);
    EXPECT_EQ(PlayerPrefs::GetInt("Level"), 2);
    {
        World::Scope inner(a);
        EXPECT_EQ(PlayerPrefs::GetInt("Level"), 7);
        EXPECT_EQ(PlayerPrefs::GetFloat("sens"), 2.8f);
        EXPECT_EQ(PlayerPrefs::GetString("GuestName"), "Rook");
        EXPECT_EQ(PlayerPrefs::GetString("Clan"), "");
        PlayerPrefs::DeleteKey("GuestName");
        EXPECT_FALSE(PlayerPrefs::HasKey("GuestName"));
    }
}

TEST_F(PlayerPrefsTest, AProfileKeepsValuesAcrossWorlds) {
    {
        World w;
        World::Scope scope(w);
        // Written before the profile opened: newer than the file, so it is kept.
        PlayerPrefs::SetInt("Agree", 1);
        w.system<PlayerPrefs>().openProfile(location);
        ASSERT_TRUE(w.system<PlayerPrefs>().persistent());
        PlayerPrefs::SetInt("Kills", 12);
        PlayerPrefs::SetString("RoomName", "Room 512");
        PlayerPrefs::Save();
    }
    World w;
    World::Scope scope(w);
    w.system<PlayerPrefs>().openProfile(location);
    EXPECT_EQ(PlayerPrefs::GetInt("Agree"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("Kills"), 12);
    EXPECT_EQ(PlayerPrefs::GetString("RoomName"), "Room 512");
}

TEST_F(PlayerPrefsTest, TheRememberedPasswordNeverReachesTheStoreOrTheLog) {
    const std::string secret = "s3cret-pa55";
    {
        World w;
        World::Scope scope(w);
        w.system<PlayerPrefs>().openProfile(location);
        PlayerPrefs::SetString("username", "a@b.c");
        PlayerPrefs::SetString("password", secret);
        EXPECT_EQ(PlayerPrefs::GetString("password"), secret);
        EXPECT_TRUE(PlayerPrefs::HasKey("password"));
        EXPECT_EQ(w.system<PlayerPrefs>().rememberedPassword(), secret);
        EXPECT_FALSE(w.system<PlayerPrefs>().store().hasKey("password"));
        EXPECT_FALSE(logMentions(w, secret));
    }
    EXPECT_EQ(storeBytes().find(secret), std::string::npos);
    EXPECT_EQ(test::readWholeFile(location.credentialsFile()).find(secret), std::string::npos);

    World w;
    World::Scope scope(w);
    w.system<PlayerPrefs>().openProfile(location);
    EXPECT_EQ(PlayerPrefs::GetString("password"), secret);
    PlayerPrefs::DeleteKey("password");
    EXPECT_FALSE(PlayerPrefs::HasKey("password"));
    EXPECT_EQ(PlayerPrefs::GetString("password"), "");
}

struct PlainPassword {
    const char* name;
    std::map<std::string, std::string> plain;  // left in the store by an earlier installation
    std::string expected;
};

class PlainPasswordTest : public PlayerPrefsTest, public ::testing::WithParamInterface<PlainPassword> {};

TEST_P(PlainPasswordTest, IsMovedToProtectedStorageAndDeletedFromTheStore) {
    {
        Log log;
        auto store = KeyValueStore::open(location.storeFile(), log);
        for (const auto& [key, value] : GetParam().plain)
            ASSERT_TRUE(store->setString(key, value).ok());
        ASSERT_TRUE(store->setInt("Level", 9).ok());
        ASSERT_TRUE(store->save().ok());
    }
    {
        World w;
        World::Scope scope(w);
        w.system<PlayerPrefs>().openProfile(location);
        EXPECT_EQ(PlayerPrefs::GetString("password"), GetParam().expected) << "pre-fills the login form";
        EXPECT_EQ(PlayerPrefs::GetInt("Level"), 9);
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
    store.reset();
    World w;
    World::Scope scope(w);
    w.system<PlayerPrefs>().openProfile(location);
    EXPECT_EQ(PlayerPrefs::GetString("password"), GetParam().expected) << "kept in protected storage";
    EXPECT_FALSE(w.log().contains("moved to protected storage")) << "moved only once";
}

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
    std::string savedProfile = oldProfile ? oldProfile : "", savedConfig = oldConfig ? oldConfig : "";
    ::setenv("XDG_CONFIG_HOME", deviceDir.path().c_str(), 1);
    ::setenv("SKIRMISH_PROFILE", (profileDir / "from-env").c_str(), 1);
    {
        World w;
        ASSERT_TRUE(w.system<PlayerPrefs>().openResolvedProfile((profileDir / "from-option").string()).ok());
        w.system<PlayerPrefs>().setInt("Level", 1);
        w.system<PlayerPrefs>().rememberPassword("pw");
    }
    {
        World w;
        ASSERT_TRUE(w.system<PlayerPrefs>().openResolvedProfile("").ok());
        w.system<PlayerPrefs>().setInt("Level", 2);
    }
    EXPECT_TRUE(fs::exists(profileDir / "from-option" / "store.db"));
    EXPECT_TRUE(fs::exists(profileDir / "from-option" / "credentials.bin"));
    EXPECT_TRUE(fs::exists(profileDir / "from-env" / "store.db"));
    EXPECT_TRUE(fs::exists(deviceDir / "skirmish" / "device.key"))
        << "the key lives apart from every profile";
    World w;
    ASSERT_TRUE(w.system<PlayerPrefs>().openResolvedProfile((profileDir / "from-option").string()).ok());
    EXPECT_EQ(w.system<PlayerPrefs>().getInt("Level"), 1);
    EXPECT_EQ(w.system<PlayerPrefs>().rememberedPassword(), "pw");
    oldProfile ? ::setenv("SKIRMISH_PROFILE", savedProfile.c_str(), 1) : ::unsetenv("SKIRMISH_PROFILE");
    oldConfig ? ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(PlayerPrefsTest, AProfileThatCannotExistKeepsTheGameGoingInMemory) {
    // A regular file where the profile directory should be.
    test::writeWholeFile(profileDir / "blocked", "not a directory");
    ProfileLocation blocked{profileDir / "blocked", profileDir / "blocked" / "device.key"};
    World w;
    World::Scope scope(w);
    w.system<PlayerPrefs>().openProfile(blocked);
    EXPECT_FALSE(w.system<PlayerPrefs>().persistent());
    EXPECT_FALSE(w.system<PlayerPrefs>().credentials().persistent());
    EXPECT_TRUE(w.log().contains("kept in memory only", LogLevel::Error));
    PlayerPrefs::SetInt("Level", 3);
    PlayerPrefs::SetString("password", "pw");
    EXPECT_EQ(PlayerPrefs::GetInt("Level"), 3);
    EXPECT_EQ(PlayerPrefs::GetString("password"), "pw");
    EXPECT_EQ(test::readWholeFile(profileDir / "blocked"), "not a directory");
}

TEST_F(PlayerPrefsTest, APasswordKeyRefusesNumbers) {
    World w;
    World::Scope scope(w);
    PlayerPrefs::SetInt("password", 1234);
    EXPECT_FALSE(PlayerPrefs::HasKey("password"));
    EXPECT_EQ(PlayerPrefs::GetInt("password"), 0);
    EXPECT_TRUE(w.log().contains("text only", LogLevel::Error));
}

TEST(PlayerPrefsNoWorldTest, ReadsGiveDefaultsAndWritesDoNothing) {
    ASSERT_EQ(World::current(), nullptr);
    PlayerPrefs::SetInt("Level", 3);
    EXPECT_EQ(PlayerPrefs::GetInt("Level", 5), 5);
    EXPECT_FALSE(PlayerPrefs::HasKey("Level"));
}

}  // namespace
}  // namespace sk
