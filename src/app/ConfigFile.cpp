// Options from a TOML file, read by CLI11 and fed to the subcommand's own options.
#include "app/ConfigFile.h"

#include <CLI/CLI.hpp>

#include "platform/core/Str.h"

namespace sk::app {

void addConfigOption(CLI::App& cmd, std::string& file) {
    cmd.add_option("--config", file,
                   "Read options from a TOML file: one `name = value` per line, names as below without the "
                   "dashes; the command line wins")
        ->check(CLI::ExistingFile);
}

Status applyConfigFile(CLI::App& cmd, const std::string& file) {
    if (file.empty()) return {};
    std::vector<CLI::ConfigItem> items;
    try {
        items = CLI::ConfigTOML().from_file(file);
    } catch (const CLI::Error& e) {
        return fail(str("cannot read the settings in ", file, ": ", e.what()));
    }
    for (const CLI::ConfigItem& item : items) {
        if (item.name == "++" || item.name == "--")
            continue;  // CLI11's marks for entering and leaving a section
        // Keys may stand alone or under a section named after the command ([relay]).
        if (!item.parents.empty() && item.parents != std::vector<std::string>{cmd.get_name()})
            return fail(str(file, ": \"", item.fullname(), "\" is not a setting of `", cmd.get_name(), "`"));
        if (item.name == "config") return fail(str(file, ": a settings file cannot name another one"));
        CLI::Option* opt = cmd.get_option_no_throw("--" + item.name);
        if (!opt) return fail(str(file, ": \"", item.name, "\" is not a setting of `", cmd.get_name(), "`"));
        if (opt->count() > 0) continue;  // given on the command line
        try {
            opt->add_result(item.inputs);
            opt->run_callback();
        } catch (const CLI::Error& e) {
            return fail(str(file, ": ", item.name, ": ", e.what()));
        }
    }
    return {};
}

}  // namespace sk::app
