// The subcommands of the skirmish executable. Each adds itself to the parser and sets the exit code.
#pragma once

namespace CLI {
class App;
}

namespace sk::app {

void addDemoCommand(CLI::App& app);
// `skirmish accounts`: the account and ranking service over HTTP.
void addAccountsCommand(CLI::App& app);
// `skirmish relay`: the room relay over UDP.
void addRelayCommand(CLI::App& app);
// `skirmish bot`: computer players that join a room on a running relay over UDP.
void addBotCommand(CLI::App& app);
// `skirmish bench relay ...`: load generators.
void addBenchCommand(CLI::App& app);
// `skirmish bench match`: a headless match timed by CPU (added under the bench command).
void addMatchBench(CLI::App& bench);

// The exit code the chosen subcommand left.
int exitCode();
void setExitCode(int code);

}  // namespace sk::app
