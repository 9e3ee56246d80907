// `skirmish relay`: the room relay over UDP until Ctrl-C or SIGTERM.
#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sstream>

#include "app/Commands.h"
#include "app/ConfigFile.h"
#include "platform/core/Str.h"
#include "platform/net/udp/RelayAddresses.h"
#include "services/relay/redis/RedisLobbyDirectory.h"
#include "services/relay/udp/RelayServer.h"

namespace sk::app {

namespace {

// Registers the relay subcommand and, once it is chosen, turns its options into server settings
// and runs the server. The callback applies the config file first, then runRelay checks the
// values, sets up logging, joins the shared lobby if asked and installs the signal handlers before
// the server starts. Rejected values end with exit code 2, a server that cannot start with 1, and
// a finished run with 0. The signal handler and the server's loop share one atomic flag.
struct RelayOptions {
    int port = 7777;
    std::string regions = "us,eu,asia,au,jp";
    std::string bind = "0.0.0.0";
    int maxPeers = 1024;
    std::string logLevel = "info";
    double timeoutSeconds = 10;
    // Empty leaves the lobby unshared; publicAddress and directoryTtlSeconds are then not read.
    std::string directory;
    std::string publicAddress;
    double directoryTtlSeconds = 10;
};

// At namespace scope because a signal handler receives no context of its own. The handler does
// nothing but this store, as little else is allowed inside a signal handler.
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
    // The option's check keeps the port within 16 bits; without it 65536 would wrap to 0, which
    // asks for a free port.
    so.udp.port = static_cast<uint16_t>(o.port);
    so.udp.maxPeers = static_cast<size_t>(o.maxPeers);
    // Options are given in seconds and the server counts milliseconds: 10 becomes 10000.
    so.udp.peerTimeoutMs = o.timeoutSeconds * 1000.0;
    // Start from an empty list, so the relay serves just the regions named in the option.
    so.relay.regions.clear();
    std::stringstream in(o.regions);
    // Splits at commas and skips empty pieces: "us,,eu" gives us and eu. Each piece is kept as
    // written, spaces included.
    for (std::string r; std::getline(in, r, ',');) {
        if (r.empty()) continue;
        if (r.size() > netlimits::kMaxRegionBytes) {
            std::fprintf(stderr, "region \"%s\" is longer than %zu characters\n", r.c_str(),
                         netlimits::kMaxRegionBytes);
            return 2;
        }
        so.relay.regions.push_back(r);
    }
    // Reached with an empty option or one made of commas alone.
    if (so.relay.regions.empty()) {
        std::fprintf(stderr, "--regions needs at least one region\n");
        return 2;
    }

    Log log{"relay"};
    log.setLevel(level);
    log.setEchoLevel(level);
    // Flushed after each line because stdout is block-buffered when it goes to a file or pipe, and
    // lines would otherwise show up late.
    log.setSink([](const LogEntry& e) {
        std::printf("%s: %s\n", logLevelName(e.level), e.text.c_str());
        std::fflush(stdout);
    });

    // Scaled out: the lobby is shared with the region's other relays through Redis.
    if (!o.directory.empty()) {
        auto address = RedisAddress::parse(o.directory);
        if (!address.ok()) {
            std::fprintf(stderr, "--directory: %s\n", address.error().c_str());
            return 2;
        }
        auto endpoint = RelayAddresses::parseEndpoint(o.publicAddress);
        // The port is read only after ok() has passed. Port 0 parses but is refused, since it is
        // no port a client could connect to.
        if (o.publicAddress.empty() || !endpoint.ok() || endpoint->port == 0) {
            std::fprintf(stderr,
                         "--directory needs --public-address HOST:PORT, the address clients reach this "
                         "relay at (other relays send joiners there)%s%s\n",
                         endpoint.ok() ? "" : ": ", endpoint.ok() ? "" : endpoint.error().c_str());
            return 2;
        }
        RedisDirectoryOptions d;
        d.address = *address;
        d.relayAddress = endpoint->text();
        d.ttlMs = o.directoryTtlSeconds * 1000.0;
        // The relay's id is the same text as its public address, so two relays sharing a directory
        // need different public addresses.
        so.relay.relayId = d.relayAddress;
        so.relay.directory = std::make_shared<RedisLobbyDirectory>(d, log);
        log.info(str("relay: sharing the lobby through ", address->display(), " as ", d.relayAddress));
    }
    // The braces zero the struct, so SA_RESTART is not set and a blocking call that a signal
    // interrupts can return early instead of resuming. Installed before the server starts, so a
    // Ctrl-C during start-up is already remembered in the flag.
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A peer (Redis) that goes away mid-write is an error to handle, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);

    // The settings are moved into the server; so must not be read after this.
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
    // Static because CLI11 keeps references to these variables and writes them while parsing,
    // after this function has returned. The callback reads the same two.
    static RelayOptions o;
    static std::string config;
    addConfigOption(*cmd, config);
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
    cmd->add_option(
        "--directory", o.directory,
        "Share the lobby with other relays through Redis: redis://HOST:PORT or unix:///path/redis.sock");
    cmd->add_option("--public-address", o.publicAddress,
                    "With --directory: HOST:PORT clients reach this relay at");
    cmd->add_option("--directory-ttl", o.directoryTtlSeconds,
                    "With --directory: seconds after which a relay that stopped answering leaves the lobby")
        ->check(CLI::Range(1.0, 3600.0))
        ->capture_default_str();
    // Runs once the command line is parsed. A config file that fails to apply stops here, before
    // any relay is started.
    cmd->callback([cmd] {
        if (Status s = applyConfigFile(*cmd, config); !s) {
            std::fprintf(stderr, "error: %s\n", s.error().c_str());
            return setExitCode(2);
        }
        setExitCode(runRelay(o));
    });
}

}  // namespace sk::app
