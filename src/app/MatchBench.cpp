// `skirmish bench match`: a whole headless match of bots on one core, timed by the CPU it took. The last
// line is the figure the performance work is judged by: simulated seconds per CPU second.
// `skirmish bench stream`: the bytes a match of bots puts on the network, per player and second.
#include <sys/resource.h>
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>

#include "app/Commands.h"
#include "app/Demo.h"

namespace sk::app {

namespace {

// Adds two benchmark commands that each run the bot demo once and print figures from it. The match
// command reads the process's CPU time before and after the run and divides the simulated time by
// the difference. The stream command has the demo count traffic over a window of the round and
// divides the bytes by players and seconds. User and system time are added, so the time spent in
// the kernel counts too.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// This is the high-water mark of the whole process since it started; it does not fall when memory
// is released.
double peakResidentMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

void addMatchBench(CLI::App& bench) {
    auto* match = bench.add_subcommand("match", "A headless match of bots (the demo, quietly), timed by CPU");
    // The parser writes to these variables after this function has returned, and the callback
    // reads them without a capture, so they have to be static.
    static int players = 12;
    static int seconds = 120;
    static uint64_t seed = 1;
    match->add_option("--players", players, "Client worlds taking part")
        ->check(CLI::Range(1, 12))
        ->capture_default_str();
    match->add_option("--seconds", seconds, "Round length, in whole minutes of 60 s (rounded up)")
        ->check(CLI::Range(1, 1800))
        ->capture_default_str();
    match->add_option("--seed", seed, "Seed of every random choice")->capture_default_str();
    match->callback([] {
        DemoOptions o;
        o.players = players;
        // Whole minutes, rounded up: 120 s gives 2 and 121 s gives 3.
        o.minutes = (seconds + 59) / 60;
        o.seed = seed;
        // The demo's own lines would mix with the figures, so they go to the null device, or to
        // stdout if that can't be opened.
        std::FILE* quiet = std::fopen("/dev/null", "w");
        const double before = cpuSeconds();
        const DemoResult r = runDemo(o, quiet ? quiet : stdout, stderr);
        const double cpu = cpuSeconds() - before;
        if (quiet) std::fclose(quiet);
        // Taken from the rounded minutes and not from the option, so a request for 90 s counts as
        // the 120 s that were set up.
        const double simulated = 60.0 * o.minutes;
        std::printf("players=%d simulated_s=%.0f cpu_s=%.2f kills=%d deaths=%d books=%s\n", players,
                    simulated, cpu, r.kills, r.deaths, r.exitCode == 0 ? "balanced" : r.failure.c_str());
        std::printf("peak_rss_mb=%.1f\n", peakResidentMegabytes());
        std::printf("sim_seconds_per_cpu_second=%.2f\n", cpu > 0 ? simulated / cpu : 0.0);
        setExitCode(r.exitCode);
    });

    auto* stream = bench.add_subcommand(
        "stream", "A headless match of bots; the network traffic per player over a window of the round");
    static int streamPlayers = 12;
    static double streamSeconds = 30;
    static uint64_t streamSeed = 1;
    static int streamRate = 20;
    stream->add_option("--players", streamPlayers, "Client worlds taking part")
        ->check(CLI::Range(2, 12))
        ->capture_default_str();
    stream->add_option("--seconds", streamSeconds, "Seconds of match measured (the round is long enough)")
        ->check(CLI::Range(1.0, 1800.0))
        ->capture_default_str();
    stream->add_option("--rate", streamRate, "Stream ticks per second of every client")
        ->check(CLI::Range(1, 60))
        ->capture_default_str();
    stream->add_option("--seed", streamSeed, "Seed of every random choice")->capture_default_str();
    stream->callback([] {
        DemoOptions o;
        o.players = streamPlayers;
        // The window starts one second into the round and must end before the round does.
        o.minutes = static_cast<int>(std::ceil((streamSeconds + 2) / 60.0));
        o.seed = streamSeed;
        o.trafficSeconds = streamSeconds;
        o.streamRate = streamRate;
        std::FILE* quiet = std::fopen("/dev/null", "w");
        const DemoResult r = runDemo(o, quiet ? quiet : stdout, stderr);
        if (quiet) std::fclose(quiet);
        const DemoTraffic& t = r.traffic;
        // Both values are divisors below, so a run without a measured window ends here with exit
        // code 1.
        if (t.seconds <= 0 || t.players <= 0) {
            std::fprintf(stderr, "bench stream: the match did not run the measured window (%s)\n",
                         r.failure.empty() ? "round too short" : r.failure.c_str());
            setExitCode(1);
            return;
        }
        // Player-seconds: 12 players over 30 s make 360, and bytes divided by that are bytes per
        // second for one player.
        const double perPlayer = t.seconds * t.players;
        std::printf(
            "players=%d rate=%d measured_s=%.1f stream_down_per_player=%.0f B/s stream_up_per_player=%.0f "
            "B/s\n",
            t.players, streamRate, t.seconds, static_cast<double>(t.streamToClients) / perPlayer,
            static_cast<double>(t.streamToRelay) / perPlayer);
        std::printf("downstream_bytes_per_s=%.0f upstream_bytes_per_s=%.0f\n",
                    static_cast<double>(t.toClients) / perPlayer, static_cast<double>(t.toRelay) / perPlayer);
        setExitCode(r.exitCode);
    });
}

}  // namespace sk::app
