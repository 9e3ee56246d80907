// Where a player's profile lives on disk: the directory chosen on the command line or by SKIRMISH_PROFILE,
// and the per-device key file that protects remembered credentials, kept outside any profile.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/Result.h"

namespace sk {

// The environment variable that chooses the profile directory when no command-line option does.
inline constexpr const char* kProfileEnvironmentVariable = "SKIRMISH_PROFILE";

// The files of one profile.
struct ProfileLocation {
    std::filesystem::path directory;      // holds the key/value store and the protected credentials
    std::filesystem::path deviceKeyFile;  // the device's credential key; kept apart from the profile's data

    std::filesystem::path storeFile() const { return directory / "store.db"; }
    std::filesystem::path credentialsFile() const { return directory / "credentials.bin"; }
};

// The profile directory, by precedence: the command-line option (when not empty), then SKIRMISH_PROFILE
// (when set and not empty), then $XDG_DATA_HOME/skirmish/profile or ~/.local/share/skirmish/profile.
// The answer is absolute; nothing is created. Fails only when no rule gives a directory.
Result<std::filesystem::path> resolveProfileDirectory(const std::string& commandLineOption = {});

// The device key file: $XDG_CONFIG_HOME/skirmish/device.key or ~/.config/skirmish/device.key.
Result<std::filesystem::path> defaultDeviceKeyFile();

// Both of the above together.
Result<ProfileLocation> resolveProfileLocation(const std::string& commandLineOption = {});

}  // namespace sk
