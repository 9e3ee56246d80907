// The --relays option.
#include "app/RelayOption.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <system_error>

#include "platform/core/Str.h"

namespace sk::app {

// Declares the --relays option and turns its text into relay addresses.
void addRelaysOption(CLI::App& command, std::string& value) {
    command.add_option(
        "--relays", value,
        "Relay per region: \"us=host:port,eu=host:port,*=host:port\" (* for every other region), "
        "or a file with one \"region host:port\" per line; default: 127.0.0.1:7777 for all");
}

Result<RelayAddresses> resolveRelays(const std::string& value) {
    if (trim(value).empty()) return RelayAddresses();
    std::error_code ec;
    // Text with an equals sign goes straight to the list parser without a look at the disk.
    // Passing ec makes a failed file check return false instead of throwing.
    if (value.find('=') == std::string::npos && std::filesystem::is_regular_file(value, ec))
        return RelayAddresses::load(value);
    auto list = RelayAddresses::parseList(value);
    if (!list.ok()) return fail("--relays: " + list.error());
    return list;
}

}  // namespace sk::app
