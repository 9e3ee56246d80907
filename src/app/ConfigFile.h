// Options from a file: every server command takes `--config FILE` (TOML, `key = value`, the option names
// without their dashes); what the command line gives wins over the file.
#pragma once

#include <string>

#include "platform/core/Result.h"

namespace CLI {
class App;
}

namespace sk::app {

// Adds `--config FILE` to a subcommand; `file` receives the path.
void addConfigOption(CLI::App& cmd, std::string& file);
// Sets every option of `cmd` the command line left out from the file, checked as on the command line.
// Fails, naming the file and the key, on an unreadable file, an unknown key or a value out of range.
Status applyConfigFile(CLI::App& cmd, const std::string& file);

}  // namespace sk::app
