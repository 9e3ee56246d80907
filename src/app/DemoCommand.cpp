// `skirmish demo`: the options of the local match and its exit code.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/Commands.h"
#include "app/Demo.h"
#include "app/DemoWatcher.h"

namespace sk::app {

namespace {
// The subcommand's callback returns nothing, so its result is kept here until exitCode() is asked
// for it.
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
    // Static because CLI11 keeps references to the option variables and fills them while parsing,
    // after this function has returned. The callback reads them later still, which is why it needs
    // no captures; the same holds for the window settings below.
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
    // The default of -1 lies outside the accepted range, so "never" is what you get by leaving the
    // option out. The upper limit of 1800 seconds is the longest round, 30 minutes.
    cmd->add_option("--master-leaves-at", o.masterLeavesAt,
                    "Seconds into the match at which the master client leaves the room")
        ->check(CLI::Range(0.0, 1800.0));
    cmd->add_option("--tables-every", o.tablesEvery,
                    "Print the tables a long match could grow (relay objects, buffered calls, views, memory) "
                    "every this many seconds of match")
        ->check(CLI::Range(0.0, 3600.0));
    cmd->add_flag("--headless,!--no-headless", o.headless, "Run without a window");
    static bool window = false;
    static std::string screenshot;
    static int frames = 0;
    cmd->add_flag("--window", window, "Watch the match in a window, following one bot (Tab for the next)");
    cmd->add_option("--screenshot", screenshot,
                    "Render off-screen and write the last of --frames frames here");
    cmd->add_option("--frames", frames, "Frames to watch before stopping (0: the whole round)")
        ->check(CLI::Range(0, 10000000));
    cmd->callback([] {
        std::unique_ptr<DemoWatcher> watcher;
        // A copy, because onFrame refers to the local watcher: stored in the static options, it
        // would outlive the watcher it points to.
        DemoOptions run = o;
        // Any of the three opens a watcher: --window, --no-headless or a screenshot path. Without
        // one, onFrame stays empty.
        if (window || !o.headless || !screenshot.empty()) {
            // A screenshot needs a last frame, so with a path given a frame count of 0 becomes
            // 300, while 50 stays 50. Without a path the count is passed on unchanged, and 0 means
            // the whole round.
            auto w = DemoWatcher::open(screenshot,
                                       screenshot.empty() ? frames : std::max(1, frames ? frames : 300));
            // Without its watcher the match is not started at all, and the command ends with code
            // 1.
            if (!w) {
                std::fprintf(stderr, "skirmish demo: %s\n", w.error().c_str());
                setExitCode(1);
                return;
            }
            watcher = std::move(*w);
            run.onFrame = [&](const std::vector<World*>& worlds) { return watcher->frame(worlds); };
        }
        const int code = runDemo(run).exitCode;
        // A watcher that failed turns the result into 1 even if the match itself succeeded;
        // otherwise the match's own code stands.
        setExitCode(watcher && watcher->failed() ? 1 : code);
    });
}

}  // namespace sk::app
