// The skirmish command: parses the command line and runs one subcommand.
#include <CLI/CLI.hpp>

#include "app/Commands.h"

// Lets the five add functions hang their subcommands on one CLI11 app, requires exactly one, and
// parses; a ParseError, which CLI11 also throws for help and version, becomes the exit code,
// otherwise exitCode() supplies it.
int main(int argc, char** argv) {
    CLI::App app{"Skirmish: a multiplayer first-person shooter (teams or every one for himself)", "skirmish"};
    app.set_version_flag("--version", std::string("skirmish ") + SKIRMISH_VERSION);
    app.require_subcommand(1);
    sk::app::addDemoCommand(app);
    sk::app::addAccountsCommand(app);
    sk::app::addRelayCommand(app);
    sk::app::addBotCommand(app);
    sk::app::addBenchCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    return sk::app::exitCode();
}
