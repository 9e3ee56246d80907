// Which profile directory the command line and the environment choose.
#include "platform/store/ProfileDirectory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

namespace sk {
namespace {

// Sets (or unsets) environment variables for one test and puts them back afterwards.
class Environment {
public:
    // The first call for a name records what the process had before the test. Later calls for the
    // same name leave that record alone, so the destructor goes back to the original value and not
    // to one set halfway through.
    void set(const char* name, std::optional<std::string> value) {
        if (saved_.count(name) == 0) {
            const char* old = ::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // A saved nullopt means the variable did not exist, so it is removed again rather than left
    // behind as an empty string.
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// In the three environment fields nullopt unsets the variable, while "" sets it to an empty value;
// the cases treat these as separate inputs.
struct ProfileCase {
    const char* name;
    std::string option;
    std::optional<std::string> profileEnv, xdgData, home;
    std::optional<std::string> expected;  // nullopt: an error
};

class ProfileDirectoryTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileDirectoryTest, ResolvesByPrecedence) {
    const ProfileCase& c = GetParam();
    Environment env;
    // All three variables are set or unset in each case, so values from the machine running the
    // tests cannot decide the result.
    env.set("SKIRMISH_PROFILE", c.profileEnv);
    env.set("XDG_DATA_HOME", c.xdgData);
    env.set("HOME", c.home);
    auto got = resolveProfileDirectory(c.option);
    // When no source gives a directory, the error has to mention the --profile option, so the user
    // learns how to supply one.
    if (!c.expected) {
        ASSERT_FALSE(got.ok());
        EXPECT_NE(got.error().find("--profile"), std::string::npos) << got.error();
        return;
    }
    ASSERT_TRUE(got.ok()) << got.error();
    std::string expected = *c.expected;
    // A relative expectation is resolved against the working directory: run from /work,
    // "profiles/a" becomes "/work/profiles/a".
    if (!expected.empty() && expected[0] != '/')
        expected = (std::filesystem::current_path() / expected).string();
    // Just the expected side is normalised here, so the resolver itself must return a clean path:
    // the option "profiles/./a" has to come back without the "." part.
    EXPECT_EQ(got->string(), std::filesystem::path(expected).lexically_normal().string());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileDirectoryTest,
    ::testing::Values(
        ProfileCase{"OptionWins", "/opt/p1", "/env/p", "/xdg", "/home/u", "/opt/p1"},
        ProfileCase{"RelativeOptionIsMadeAbsolute", "profiles/./a", std::nullopt, std::nullopt, "/home/u",
                    "profiles/a"},
        ProfileCase{"EnvironmentWhenNoOption", "", "/env/p", "/xdg", "/home/u", "/env/p"},
        ProfileCase{"EmptyEnvironmentIsIgnored", "", "", "/xdg", "/home/u", "/xdg/skirmish/profile"},
        ProfileCase{"XdgDataHome", "", std::nullopt, "/xdg", "/home/u", "/xdg/skirmish/profile"},
        ProfileCase{"RelativeXdgIsIgnored", "", std::nullopt, "rel", "/home/u",
                    "/home/u/.local/share/skirmish/profile"},
        ProfileCase{"Home", "", std::nullopt, std::nullopt, "/home/u",
                    "/home/u/.local/share/skirmish/profile"},
        ProfileCase{"NothingToGoOn", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceKeyFileTest, LivesInTheConfigurationDirectoryApartFromProfiles) {
    Environment env;
    env.set("XDG_CONFIG_HOME", "/cfg");
    // The profile moves to /profiles/a but the device key stays under the configuration directory,
    // so choosing another profile does not change where the key is looked for.
    env.set("SKIRMISH_PROFILE", "/profiles/a");
    auto location = resolveProfileLocation();
    ASSERT_TRUE(location.ok()) << location.error();
    EXPECT_EQ(location->deviceKeyFile, "/cfg/skirmish/device.key");
    EXPECT_EQ(location->directory, "/profiles/a");
    EXPECT_EQ(location->storeFile(), "/profiles/a/store.db");
    EXPECT_EQ(location->credentialsFile(), "/profiles/a/credentials.bin");
}

}  // namespace
}  // namespace sk
