// `skirmish relay`: the room relay over UDP until Ctrl-C or SIGTERM.
#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sstream>

#include "app/Commands.h"
#include "platform/core/Str.h"
#include "services/relay/udp/RelayServer.h"

namespace sk::app {

namespace {

struct RelayOptions {
    int port = 7777;
    std::string regions = "us,eu,asia,au,jp";
    std::string bind = "0.0.0.0";
    int maxPeers = 1024;
    std::string logLevel = "info";
    double timeoutSeconds = 10;
};

std::atomic<bool> stopRelay{false};
extern "C" void onStopSignal(int) {
    stopRelay.store(true);
}

int runRelay(const RelayOptions& o) {
    LogLevel level = LogLevel::Info;
    if (!parseLogLevel(o.logLevel, level)) {
        std::fprintf(stderr, "--log-level must be debug, info, warning, error or off, not \"%s\"\n",
                     o.logLevel.c_str());
        return 2;
    }
    RelayServerOptions so;
    so.udp.bind = o.bind;
    so.udp.port = static_cast<uint16_t>(o.port);
    so.udp.maxPeers = static_cast<size_t>(o.maxPeers);
    so.udp.peerTimeoutMs = o.timeoutSeconds * 1000.0;
    so.relay.regions.clear();
    std::stringstream in(o.regions);
    for (std::string r; std::getline(in, r, ',');) {
        if (r.empty()) continue;
        if (r.size() > netlimits::kMaxRegionBytes) {
            std::fprintf(stderr, "region \"%s\" is longer than %zu characters\n", r.c_str(),
                         netlimits::kMaxRegionBytes);
            return 2;
        }
        so.relay.regions.push_back(r);
    }
    if (so.relay.regions.empty()) {
        std::fprintf(stderr, "--regions needs at least one region\n");
        return 2;
    }

    Log log{"relay"};
    log.setLevel(level);
    log.setEchoLevel(level);
    log.setSink([](const LogEntry& e) {
        std::printf("%s\n", e.text.c_str());
        std::fflush(stdout);
    });
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    auto server = RelayServer::start(std::move(so), log);
    if (!server.ok()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    (*server)->run(stopRelay);
    return 0;
}

}  // namespace

void addRelayCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand("relay", "Run the room relay over UDP (lobbies, rooms, calls, streams)");
    static RelayOptions o;
    cmd->add_option("--port", o.port, "UDP port to listen on (0 picks a free one)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    cmd->add_option("--regions", o.regions, "Regions this relay serves, comma-separated")
        ->capture_default_str();
    cmd->add_option("--bind", o.bind, "Address to listen on; 0.0.0.0 serves every interface")
        ->capture_default_str();
    cmd->add_option("--max-peers", o.maxPeers, "Connections served at once; more are turned away")
        ->check(CLI::Range(1, 4095))
        ->capture_default_str();
    cmd->add_option(
           "--log-level", o.logLevel,
           "Lowest level printed: debug, info (connects, rooms, stats every 10 s), warning, error, off")
        ->capture_default_str();
    cmd->add_option("--timeout", o.timeoutSeconds, "Seconds of silence after which a peer is dropped")
        ->check(CLI::Range(0.5, 600.0))
        ->capture_default_str();
    cmd->callback([] { setExitCode(runRelay(o)); });
}

}  // namespace sk::app
