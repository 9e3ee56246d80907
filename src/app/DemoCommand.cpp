// `skirmish demo`: the options of the local match and its exit code.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/Commands.h"
#include "app/Demo.h"

namespace sk::app {

namespace {
int g_exitCode = 0;
}  // namespace

int exitCode() {
    return g_exitCode;
}
void setExitCode(int code) {
    g_exitCode = code;
}

void addDemoCommand(CLI::App& app) {
    auto* cmd =
        app.add_subcommand("demo", "Run a whole match on one machine: embedded relay, scripted players");
    static DemoOptions o;
    cmd->add_option("--players", o.players, "Client worlds taking part")
        ->check(CLI::Range(1, 12))
        ->capture_default_str();
    cmd->add_option("--minutes", o.minutes, "Round length in minutes")
        ->check(CLI::Range(1, 30))
        ->capture_default_str();
    cmd->add_option("--rounds", o.rounds, "Rounds to play, one after the other through the restart")
        ->check(CLI::Range(1, 20))
        ->capture_default_str();
    cmd->add_option("--seed", o.seed, "Seed of every random choice (the same seed plays the same match)")
        ->capture_default_str();
    cmd->add_option("--map", o.map, "Map scene to play")->capture_default_str();
    cmd->add_option("--delay", o.delayMs, "One-way delay of every client's link, in milliseconds")
        ->check(CLI::Range(0.0, 5000.0))
        ->capture_default_str();
    cmd->add_option("--jitter", o.jitterMs, "Extra random delay per packet, 0 to this many milliseconds")
        ->check(CLI::Range(0.0, 5000.0))
        ->capture_default_str();
    cmd->add_option("--loss", o.lossPercent, "Percent of unreliable packets lost")
        ->check(CLI::Range(0.0, 100.0))
        ->capture_default_str();
    cmd->add_option("--master-leaves-at", o.masterLeavesAt,
                    "Seconds into the match at which the master client leaves the room")
        ->check(CLI::Range(0.0, 1800.0));
    cmd->add_flag("--headless,!--no-headless", o.headless, "Run without a window (the only mode for now)");
    cmd->callback([] {
        if (!o.headless) {
            std::fprintf(stderr, "only the headless demo exists for now; run it with --headless\n");
            setExitCode(2);
            return;
        }
        setExitCode(runDemo(o).exitCode);
    });
}

}  // namespace sk::app
