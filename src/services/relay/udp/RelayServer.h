// The relay as a UDP service: the room logic behind ENet, one loop that waits on the socket (never
// spins), a stats line every interval, and a clean stop.
#pragma once

#include <atomic>
#include <memory>

#include "platform/core/Log.h"
#include "platform/core/Result.h"
#include "services/relay/Relay.h"
#include "services/relay/RelayHost.h"
#include "services/relay/udp/UdpServerTransport.h"

namespace sk {

struct RelayServerOptions {
    UdpServerOptions udp;
    RelayConfig relay;
    double statsIntervalMs = 10'000;
    // The longest one wait on the socket lasts when no stream tick is due sooner.
    int maxWaitMs = 100;
    // Rounds are at least this far apart under load, so that one round takes many datagrams at once
    // (each round walks every peer); it adds at most this much to a message's way through.
    double minRoundMs = 1.0;
};

class RelayServer {
public:
    static Result<std::unique_ptr<RelayServer>> start(RelayServerOptions options, Log& log);
    ~RelayServer();

    // One round: waits for traffic (at most until the next stream tick or `maxWaitMs`), hands it to the
    // room logic and sends the answers.
    void pump(int maxWaitMs);
    // Pumps until `stop` turns true, then tells every peer and returns.
    void run(const std::atomic<bool>& stop);
    // Tells every peer the relay is going away.
    void shutdown();

    uint16_t port() const { return transport_->port(); }
    UdpServerTransport& transport() { return *transport_; }
    RelayHost& host() { return *host_; }
    Relay& relay() { return host_->relay(); }
    Log& log() { return log_; }

private:
    RelayServer(RelayServerOptions options, Log& log, std::unique_ptr<UdpServerTransport> transport);
    void stats(double now);

    RelayServerOptions options_;
    Log& log_;
    std::unique_ptr<UdpServerTransport> transport_;
    std::unique_ptr<RelayHost> host_;
    double nextStatsMs_ = 0;
    double lastRoundMs_ = -1e9;
    double lastStatsMs_ = 0;
    uint64_t lastIn_ = 0, lastOut_ = 0;
    bool stopped_ = false;
};

}  // namespace sk
