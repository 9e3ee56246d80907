// `skirmish bench relay`: the relay under load over loopback UDP, with the figures it reached.
// `skirmish bench attack`: hostile traffic against a relay running on this machine.
#include <CLI/CLI.hpp>

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/ChildServer.h"
#include "app/Commands.h"
#include "platform/core/Str.h"
#include "services/relay/redis/RedisLobbyDirectory.h"
#include "services/relay/udp/RelayAttack.h"
#include "services/relay/udp/RelayLoad.h"

namespace sk::app {

// Builds the bench command and its load generators, each a subcommand whose callback runs after
// parsing and reports through setExitCode. The relay bench prepares what the load needs, a Redis
// if relays share a lobby and child processes if asked for, then calls runRelayLoad and cleans up.
// The attack bench passes its options to runRelayAttack and judges how legitimate players were
// served. The options are static because the callbacks use them after the function has returned.
void addAccountsBench(CLI::App& bench);

void addBenchCommand(CLI::App& app) {
    auto* bench = app.add_subcommand("bench", "Load generators for the servers");
    addRenderBench(*bench);
    // A bare "bench" is refused by the parser; exactly one subcommand must be named.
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
    relay
        ->add_option(
            "--relays", o.relays,
            "Relay processes (skirmish relay) sharing one lobby through Redis (1-16); without it, one "
            "relay on a thread of this process")
        ->check(CLI::Range(1, 16))
        ->capture_default_str();
    static bool threads = false;
    relay->add_flag("--relay-threads", threads,
                    "With --relays: run the relays on threads of this process instead");
    static std::string directory;
    relay->add_option("--directory", directory,
                      "With --relays: the Redis to share (default: a private redis-server)");
    relay->callback([relay] {
        // It matters whether --relays was given, not only its value: "--relays 1" starts one child
        // process, leaving it out runs one relay on a thread, and "--relays 4 --relay-threads"
        // runs four on threads.
        const bool processes = relay->count("--relays") > 0 && !threads;
        // Declared before the relays, so it is destroyed after them, on early returns too.
        PrivateRedis privateRedis;
        std::string url = directory;
        // Redis is needed only for child processes or for more than one relay, and a private one
        // is started only if no --directory was given.
        if ((o.relays > 1 || processes) && url.empty()) {
            if (Status s = privateRedis.start(); !s) {
                std::fprintf(stderr, "bench relay: %s\n", s.error().c_str());
                return setExitCode(1);
            }
            url = privateRedis.url();
        }
        // An empty url is parsed as well, but its result is ignored: the address is read further
        // down only with several relays, and then url is not empty.
        auto address = RedisAddress::parse(url);
        if (!url.empty() && !address.ok()) {
            std::fprintf(stderr, "bench relay: --directory: %s\n", address.error().c_str());
            return setExitCode(2);
        }
        // Relay processes of their own: `skirmish relay --directory ...`, one per port.
        std::vector<std::unique_ptr<ChildServer>> relays;
        std::filesystem::path logs;
        if (processes) {
            // A writable array, not a pointer to a literal, because mkdtemp replaces the X's in
            // place.
            char pattern[] = "/tmp/skirmish-bench-relays-XXXXXX";
            if (!mkdtemp(pattern)) return setExitCode(1);
            logs = pattern;
            for (int i = 0; i < o.relays; ++i) {
                const uint16_t port = freeLoopbackPort(SOCK_DGRAM);
                const auto log = logs / str("relay", i, ".log");
                relays.push_back(std::make_unique<ChildServer>());
                Status s = relays.back()->start(
                    {selfExecutable(), "relay", "--bind", "127.0.0.1", "--port", str(port), "--regions", "eu",
                     "--directory", url, "--public-address", str("127.0.0.1:", port), "--max-peers", "4095",
                     "--timeout", "30"},
                    log);
                bool up = false;
                // Waits through up to 500 pauses of 10 ms, about 5 seconds, and ends early if the
                // start failed or the process exited.
                for (int t = 0; s && t < 500 && !up && relays.back()->running(); ++t) {
                    std::ifstream in(log);
                    const std::string text((std::istreambuf_iterator<char>(in)), {});
                    // Readiness is read from the relay's log: both texts must have appeared, so
                    // rewording either message there would make this wait fail.
                    up = text.find("listening on UDP") != std::string::npos &&
                         text.find("registering") != std::string::npos;
                    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (!up) {
                    std::fprintf(stderr, "bench relay: relay %d did not start (%s); see %s\n", i,
                                 s ? "no answer" : s.error().c_str(), log.c_str());
                    // Returns without removing the logs, so the one named in the message remains.
                    return setExitCode(1);
                }
                o.externalRelays.push_back(port);
            }
            // Refers to the local relays from the static options, so it must not be called once
            // this callback has returned.
            o.externalCpuSeconds = [&relays] {
                double total = 0;
                for (auto& r : relays)
                    total += r->cpuSeconds();
                return total;
            };
        } else if (o.relays > 1) {
            // Copies the parsed address into the function, which gives each relay a lobby
            // directory of its own under that relay's address.
            o.directoryFor = [a = *address](const std::string& relayAddress, Log& log) {
                RedisDirectoryOptions d;
                d.address = a;
                d.relayAddress = relayAddress;
                return std::make_shared<RedisLobbyDirectory>(d, log);
            };
        }
        auto r = runRelayLoad(o);
        // Stopping the relays and removing their logs comes before the result is checked, so a
        // failed run is cleaned up as well.
        for (auto& relayProcess : relays)
            relayProcess->stop();
        if (!logs.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(logs, ec);
        }
        if (!r.ok()) {
            std::fprintf(stderr, "bench relay: %s\n", r.error().c_str());
            setExitCode(1);
            return;
        }
        std::printf("%s%s\n", r->summary().c_str(), r->lastLine().c_str());
        // Exit code 0 needs the delivered and expected reliable counts to be equal; one missing
        // message gives 1.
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
        // Served means the probe was not dropped, newPlayerMs is not negative, and at least 90% of
        // the pings were answered. The products avoid division: for 100 pings, 90 pongs pass (900
        // >= 900) and 89 fail (890).
        const bool served = !r->probeDropped && r->newPlayerMs >= 0 && r->pongs * 10 >= r->pings * 9;
        // Without --expect-service, poor service is only printed and the exit code stays 0.
        setExitCode(expectService && !served ? 1 : 0);
    });
    addAccountsBench(*bench);
}

}  // namespace sk::app
