// `skirmish bench relay`: the relay under load over loopback UDP, with the figures it reached.
// `skirmish bench attack`: hostile traffic against a relay running on this machine.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/Commands.h"
#include "services/relay/udp/RelayAttack.h"
#include "services/relay/udp/RelayLoad.h"

namespace sk::app {

void addBenchCommand(CLI::App& app) {
    auto* bench = app.add_subcommand("bench", "Load generators for the servers");
    addRenderBench(*bench);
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

    auto* attack = bench->add_subcommand(
        "attack",
        "Hostile traffic against a relay on 127.0.0.1, with a legitimate player measured meanwhile");
    static RelayAttackOptions a;
    attack->add_option("--port", a.port, "UDP port of the relay on 127.0.0.1")->capture_default_str();
    attack->add_option("--kind", a.kind, "none, half-open, silent, oversized, fragments or lobbies")
        ->capture_default_str();
    attack->add_option("--count", a.count, "Connects, peers or lobbies (1-5000)")->capture_default_str();
    attack->add_option("--rate", a.rate, "Oversized datagrams per second (at most 20000)")
        ->capture_default_str();
    attack->add_option("--seconds", a.seconds, "How long it lasts (at most 60)")->capture_default_str();
    attack->add_option("--pid", a.pid, "The relay's process id, for its memory and CPU");
    static bool expectService = false;
    attack->add_flag("--expect-service", expectService,
                     "Exit 1 unless the legitimate players were served throughout");
    attack->callback([] {
        auto r = runRelayAttack(a);
        if (!r.ok()) {
            std::fprintf(stderr, "bench attack: %s\n", r.error().c_str());
            setExitCode(2);
            return;
        }
        std::printf("attack %s: %s", a.kind.c_str(), r->text().c_str());
        const bool served = !r->probeDropped && r->newPlayerMs >= 0 && r->pongs * 10 >= r->pings * 9;
        setExitCode(expectService && !served ? 1 : 0);
    });
}

}  // namespace sk::app
