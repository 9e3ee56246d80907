// `skirmish bench relay`: the relay under load over loopback UDP, with the figures it reached.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/Commands.h"
#include "services/relay/udp/RelayLoad.h"

namespace sk::app {

void addBenchCommand(CLI::App& app) {
    auto* bench = app.add_subcommand("bench", "Load generators for the servers");
    bench->require_subcommand(1);
    addMatchBench(*bench);
    auto* relay = bench->add_subcommand(
        "relay", "A relay and simulated players over loopback UDP; stops by itself and prints the figures");
    static RelayLoadOptions o;
    relay->add_option("--rooms", o.rooms, "Rooms (1-200)")->check(CLI::Range(1, 200))->capture_default_str();
    relay->add_option("--players", o.players, "Players per room (2-64)")
        ->check(CLI::Range(2, 64))
        ->capture_default_str();
    relay->add_option("--rate", o.rate, "Stream messages per player per second")
        ->check(CLI::Range(0.1, 2000.0))
        ->capture_default_str();
    relay->add_option("--payload", o.payload, "Bytes of each stream message")
        ->check(CLI::Range(0, 4000))
        ->capture_default_str();
    relay->add_option("--seconds", o.seconds, "Measured seconds of traffic (at most 60)")
        ->check(CLI::Range(0.1, 60.0))
        ->capture_default_str();
    relay->add_option("--calls", o.callsPerSecond, "Remote calls per player per second")
        ->check(CLI::Range(0.0, 50.0))
        ->capture_default_str();
    relay->add_option("--writes", o.writesPerSecond, "Property writes per player per second")
        ->check(CLI::Range(0.0, 25.0))
        ->capture_default_str();
    relay->add_option("--client-threads", o.clientThreads, "Threads driving the simulated players")
        ->check(CLI::Range(1, 32))
        ->capture_default_str();
    relay->callback([] {
        auto r = runRelayLoad(o);
        if (!r.ok()) {
            std::fprintf(stderr, "bench relay: %s\n", r.error().c_str());
            setExitCode(1);
            return;
        }
        std::printf("%s%s\n", r->summary().c_str(), r->lastLine().c_str());
        setExitCode(r->reliableDelivered == r->reliableExpected ? 0 : 1);
    });
}

}  // namespace sk::app
