// Resolves the profile directory and the device key file from the command line and the environment.
#include "platform/store/ProfileDirectory.h"

#include <cstdlib>
#include <system_error>

#include "platform/core/Str.h"

namespace sk {
namespace fs = std::filesystem;

namespace {

// Turns the command-line option and environment variables into the paths of a profile and its
// device key, without creating anything. The two paths are resolved independently and joined in
// resolveProfileLocation(), which needs both. An unset variable and an empty one are treated alike
// throughout.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// A relative path is taken from the current working directory: "a/../p" in /home/u becomes
// /home/u/p. The dots are resolved on the text alone, so symbolic links are not followed. `origin`
// serves only the error message.
Result<fs::path> absoluteOf(const fs::path& p, const char* origin) {
    std::error_code ec;
    fs::path absolute = fs::absolute(p, ec);
    if (ec)
        return fail(
            str("the profile directory from ", origin, " (", p.string(), ") cannot be used: ", ec.message()));
    return absolute.lexically_normal();
}

// $XDG_<kind>_HOME when it is an absolute path, else ~/<fallback>.
Result<fs::path> baseDirectory(const char* xdgVariable, const char* homeFallback) {
    fs::path xdg = environment(xdgVariable);
    // A relative value such as "data" is ignored and HOME is tried instead.
    if (!xdg.empty() && xdg.is_absolute()) return xdg;
    std::string home = environment("HOME");
    if (home.empty())
        return fail(str("neither ", xdgVariable,
                        " nor HOME is set; choose a profile directory with --profile or ",
                        kProfileEnvironmentVariable));
    return fs::path(home) / homeFallback;
}

}  // namespace

Result<fs::path> resolveProfileDirectory(const std::string& commandLineOption) {
    if (!commandLineOption.empty()) return absoluteOf(commandLineOption, "the command line");
    std::string fromEnvironment = environment(kProfileEnvironmentVariable);
    if (!fromEnvironment.empty()) return absoluteOf(fromEnvironment, kProfileEnvironmentVariable);
    auto base = baseDirectory("XDG_DATA_HOME", ".local/share");
    if (!base) return fail(base.error());
    // With HOME=/home/u and no XDG_DATA_HOME this gives /home/u/.local/share/skirmish/profile.
    return absoluteOf(*base / "skirmish" / "profile", "the default location");
}

Result<fs::path> defaultDeviceKeyFile() {
    auto base = baseDirectory("XDG_CONFIG_HOME", ".config");
    if (!base) return fail(base.error());
    return *base / "skirmish" / "device.key";
}

Result<ProfileLocation> resolveProfileLocation(const std::string& commandLineOption) {
    auto directory = resolveProfileDirectory(commandLineOption);
    if (!directory) return fail(directory.error());
    // The key's path does not depend on the chosen directory, so profiles opened under the same
    // environment share one device key.
    auto key = defaultDeviceKeyFile();
    if (!key) return fail(key.error());
    return ProfileLocation{*directory, *key};
}

}  // namespace sk
