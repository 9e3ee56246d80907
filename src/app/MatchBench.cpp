// `skirmish bench match`: a whole headless match of bots on one core, timed by the CPU it took. The last
// line is the figure the performance work is judged by: simulated seconds per CPU second.
#include <sys/resource.h>
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>

#include "app/Commands.h"
#include "app/Demo.h"

namespace sk::app {

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double peakResidentMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

void addMatchBench(CLI::App& bench) {
    auto* match = bench.add_subcommand("match", "A headless match of bots (the demo, quietly), timed by CPU");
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
        o.minutes = (seconds + 59) / 60;
        o.seed = seed;
        std::FILE* quiet = std::fopen("/dev/null", "w");
        const double before = cpuSeconds();
        const DemoResult r = runDemo(o, quiet ? quiet : stdout, stderr);
        const double cpu = cpuSeconds() - before;
        if (quiet) std::fclose(quiet);
        const double simulated = 60.0 * o.minutes;
        std::printf("players=%d simulated_s=%.0f cpu_s=%.2f kills=%d deaths=%d books=%s\n", players,
                    simulated, cpu, r.kills, r.deaths, r.exitCode == 0 ? "balanced" : r.failure.c_str());
        std::printf("peak_rss_mb=%.1f\n", peakResidentMegabytes());
        std::printf("sim_seconds_per_cpu_second=%.2f\n", cpu > 0 ? simulated / cpu : 0.0);
        setExitCode(r.exitCode);
    });
}

}  // namespace sk::app
