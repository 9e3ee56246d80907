// Protected credentials on real files: sealed round trip, private permissions, and damaged or foreign files.
#include "platform/store/ProtectedCredentials.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TempDir.h"

namespace sk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The credentials and the key live in two separate temporary directories, as they do in a real
// setup. The "keys" subdirectory is not made here, so opening has to create it.
class ProtectedCredentialsTest : public ::testing::Test {
protected:
    TempDir profile{"skirmish-profile"};
    TempDir device{"skirmish-device"};
    Log log;
    fs::path data() const { return profile / "credentials.bin"; }
    fs::path key() const { return device / "keys" / "device.key"; }
    // Each opening writes to the same log, so a test can check messages from several openings
    // together.
    std::unique_ptr<ProtectedCredentials> open() { return ProtectedCredentials::open(data(), key(), log); }

    // Counts the entries whose name starts with the prefix; rfind with position 0 matches at the
    // start of the name and nowhere else. The iterator throws if the directory does not exist.
    size_t setAsideCount(const fs::path& dir, const std::string& prefix) const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
        return n;
    }
    bool logMentions(const std::string& secret) const {
        for (const auto& e : log.entries())
            if (e.text.find(secret) != std::string::npos) return true;
        return false;
    }
};

TEST_F(ProtectedCredentialsTest, SecretsSurviveReopeningAndNeverAppearInTheFile) {
    const std::string secret = "hunter2-Ünïcode;|&";
    {
        // The inner scope destroys the first object before the second is opened, so what the
        // second returns must have come from the files.
        auto creds = open();
        ASSERT_TRUE(creds->persistent());
        ASSERT_TRUE(creds->set("password", secret).ok());
        ASSERT_TRUE(creds->set("other", "x").ok());
        ASSERT_TRUE(creds->erase("other").ok());
    }
    auto creds = open();
    EXPECT_EQ(creds->get("password"), secret);
    EXPECT_FALSE(creds->has("other"));
    std::string onDisk = test::readWholeFile(data());
    // Searching for the plain ASCII start of the secret is enough to show that it was not written
    // in clear.
    EXPECT_EQ(onDisk.find("hunter2"), std::string::npos);
    EXPECT_EQ(test::readWholeFile(key()).size(), 32u);
    for (const fs::path& f : {data(), key()}) {
        struct stat info {};
        ASSERT_EQ(::stat(f.c_str(), &info), 0);
        // The mask 0777 keeps the permission bits and drops the file type, so the comparison
        // demands exactly read and write for the owner.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << f;
    }
    struct stat dirInfo {};
    ASSERT_EQ(::stat(key().parent_path().c_str(), &dirInfo), 0);
    EXPECT_EQ(dirInfo.st_mode & 0077, 0u) << "a directory created for the key is private";
    EXPECT_FALSE(logMentions("hunter2"));
}

// Sealing the same values under the same key twice must give different bytes, otherwise equal
// contents could be recognised by comparing files. Either result still has to carry what is needed
// to unseal it, since unseal gets nothing but the bytes and the key.
TEST_F(ProtectedCredentialsTest, EachWriteUsesAFreshNonce) {
    std::string k(32, 'k');
    auto a = ProtectedCredentials::seal({{"password", "same"}}, k);
    auto b = ProtectedCredentials::seal({{"password", "same"}}, k);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(*a, *b);
    auto back = ProtectedCredentials::unseal(*a, k);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->at("password"), "same");
    // A key of the right length but wrong content and a key of the wrong length both come back as
    // an error result, not as an empty set of credentials.
    EXPECT_FALSE(ProtectedCredentials::unseal(*a, std::string(32, 'j')).ok());
    EXPECT_FALSE(ProtectedCredentials::unseal(*a, "short").ok());
}

TEST_F(ProtectedCredentialsTest, WiderPermissionsAreNarrowed) {
    { ASSERT_TRUE(open()->set("password", "p").ok()); }
    ::chmod(data().c_str(), 0644);
    ::chmod(key().c_str(), 0644);
    // Wide permissions are no reason to reject the files: the stored password is still readable
    // after this opening, which also narrows the modes and logs a warning.
    auto creds = open();
    EXPECT_EQ(creds->get("password"), "p");
    for (const fs::path& f : {data(), key()}) {
        struct stat info {};
        ASSERT_EQ(::stat(f.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0077, 0u) << f;
    }
    EXPECT_TRUE(log.contains("readable by others", LogLevel::Warning));
}

// One way of spoiling a valid pair of files. The function gets both paths and changes one of them;
// keySetAside says whether the key file itself should be moved away as unusable.
struct Damage {
    const char* name;
    std::function<void(const fs::path& data, const fs::path& key)> apply;
    bool keySetAside;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class DamagedCredentialsTest : public ProtectedCredentialsTest,
                               public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedCredentialsTest, TheUnreadableFileIsSetAsideAndAnEmptyOneUsed) {
    { ASSERT_TRUE(open()->set("password", "secret-one").ok()); }
    GetParam().apply(data(), key());
    // Read after the damage and before reopening, this is what the set-aside file must contain.
    // When just the key was changed or removed, it is the intact sealed file that can no longer be
    // unsealed.
    const std::string damaged = test::readWholeFile(data());

    auto creds = open();
    ASSERT_TRUE(creds->persistent());
    EXPECT_FALSE(creds->has("password"));
    EXPECT_TRUE(log.contains("set aside as", LogLevel::Warning));
    EXPECT_EQ(setAsideCount(profile.path(), "credentials.bin.unreadable-"), 1u);
    // The key's directory still exists in the case where the key is gone, because that case
    // removes the file alone, so it can be listed here.
    EXPECT_EQ(setAsideCount(key().parent_path(), "device.key.unusable-"), GetParam().keySetAside ? 1u : 0u);
    for (const auto& e : fs::directory_iterator(profile.path())) {
        if (e.path().filename().string().rfind("credentials.bin.unreadable-", 0) == 0) {
            // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message,
            // which EXPECT_EQ would print.
            EXPECT_TRUE(test::readWholeFile(e.path()) == damaged) << "the set-aside file is kept as it was";
        }
    }

    // The fresh file works from here on.
    ASSERT_TRUE(creds->set("password", "secret-two").ok());
    // The writer is destroyed first, so the next opening depends on what reached the disk.
    creds.reset();
    // A log of its own keeps this third opening's messages apart; the shared log is still checked
    // below for the lost secret.
    Log again;
    EXPECT_EQ(ProtectedCredentials::open(data(), key(), again)->get("password"), "secret-two");
    EXPECT_FALSE(logMentions("secret-one"));
}

// A key with 32 other bytes looks valid, so it stays in place and only the credentials file is set
// aside. The five-byte key "short" cannot be a key, so both files are set aside. A missing key
// leaves nothing to set aside on the key's side.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedCredentialsTest,
    ::testing::Values(
        Damage{"FlippedByte",
               [](const fs::path& d, const fs::path&) {
                   std::string b = test::readWholeFile(d);
                   // Flips a single bit near the end and keeps the length, so the damage can be
                   // found by checking the content but not by checking the size.
                   b[b.size() - 3] ^= 0x40;
                   test::writeWholeFile(d, b);
               },
               false},
        Damage{"Truncated",
               [](const fs::path& d, const fs::path&) {
                   test::writeWholeFile(d, test::readWholeFile(d).substr(0, 20));
               },
               false},
        Damage{"NotACredentialsFile",
               [](const fs::path& d, const fs::path&) { test::writeWholeFile(d, "password=plain\n"); },
               false},
        Damage{"KeyFromAnotherDevice",
               [](const fs::path&, const fs::path& k) { test::writeWholeFile(k, std::string(32, '\x01')); },
               false},
        Damage{"KeyFileDamaged", [](const fs::path&, const fs::path& k) { test::writeWholeFile(k, "short"); },
               true},
        Damage{"KeyFileGone", [](const fs::path&, const fs::path& k) { fs::remove(k); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A default-constructed object has no paths and reports itself as not persistent, yet set, get and
// erase work as usual. After erase, get returns nullopt and not an empty string.
TEST(ProtectedCredentialsMemoryTest, KeepsSecretsWithoutFiles) {
    ProtectedCredentials creds;
    EXPECT_FALSE(creds.persistent());
    ASSERT_TRUE(creds.set("password", "p").ok());
    EXPECT_EQ(creds.get("password"), "p");
    ASSERT_TRUE(creds.erase("password").ok());
    EXPECT_EQ(creds.get("password"), std::nullopt);
}

}  // namespace
}  // namespace sk
