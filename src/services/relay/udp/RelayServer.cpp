// The relay's service loop.
#include "services/relay/udp/RelayServer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/core/Str.h"

namespace sk {

// Opens the socket before the server object exists, so a bad bind address or a taken port comes
// back as an error Result.
Result<std::unique_ptr<RelayServer>> RelayServer::start(RelayServerOptions options, Log& log) {
    auto transport = UdpServerTransport::open(options.udp, &log);
    if (!transport.ok()) return fail(transport.error());
    std::unique_ptr<RelayServer> s(new RelayServer(std::move(options), log, std::move(*transport)));
    std::string regions;
    for (auto& r : s->options_.relay.regions)
        regions += (regions.empty() ? "" : ",") + r;
    log.info(str("relay: listening on UDP ", s->options_.udp.bind, ":", s->port(), " for regions ", regions));
    return s;
}

RelayServer::RelayServer(RelayServerOptions options, Log& log, std::unique_ptr<UdpServerTransport> transport)
    : options_(std::move(options)), log_(log), transport_(std::move(transport)) {
    // Reads options_ because the parameter has been moved from. The host works on *transport_,
    // which is declared before host_ and so outlives it on destruction.
    host_ = std::make_unique<RelayHost>(*transport_, options_.relay, log_);
    const double now = transport_->nowMs();
    lastStatsMs_ = now;
    nextStatsMs_ = now + options_.statsIntervalMs;
}

RelayServer::~RelayServer() {
    shutdown();
}

void RelayServer::pump(int maxWaitMs) {
    double now = transport_->nowMs();
    // Measured from the start of the last round: with minRoundMs 1 and 0.3 ms gone, it sleeps 0.7
    // ms, while a longer round is followed at once.
    if (const double early = options_.minRoundMs - (now - lastRoundMs_); early > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(early));
        now = transport_->nowMs();
    }
    lastRoundMs_ = now;
    const double untilTick = relay().nextDueMs() - now;
    // Rounded up so the wait doesn't end just short of the tick: 3.2 ms waits 4. An overdue tick
    // gives 0.
    const int wait = std::clamp(static_cast<int>(std::ceil(untilTick)), 0, std::max(0, maxWaitMs));
    transport_->service(wait);
    host_->update();
    // Sends what update() queued now; otherwise it would sit until the next service() call.
    transport_->flush();
    now = transport_->nowMs();
    if (now >= nextStatsMs_) stats(now);
}

void RelayServer::stats(double now) {
    // The floor keeps the division below from hitting zero.
    const double seconds = std::max(1e-3, (now - lastStatsMs_) / 1000.0);
    const uint64_t in = host_->messagesIn(), out = host_->messagesOut();
    log_.info(str("relay: stats: peers ", relay().peerCount(), ", rooms ", relay().roomCount(),
                  ", messages in ",
                  static_cast<int64_t>(std::llround(static_cast<double>(in - lastIn_) / seconds)), "/s, out ",
                  static_cast<int64_t>(std::llround(static_cast<double>(out - lastOut_) / seconds)), "/s"));
    lastIn_ = in;
    lastOut_ = out;
    lastStatsMs_ = now;
    nextStatsMs_ = now + options_.statsIntervalMs;
}

void RelayServer::run(const std::atomic<bool>& stop) {
    // The flag is read between rounds only, so stopping can lag by one full wait.
    while (!stop.load(std::memory_order_relaxed))
        pump(options_.maxWaitMs);
    shutdown();
}

void RelayServer::shutdown() {
    // Both run() and the destructor come here; the second call does nothing.
    if (stopped_) return;
    stopped_ = true;
    // Counted first, because closeAll() removes peers as they acknowledge, for up to 500 ms.
    const size_t peers = transport_->peerCount();
    transport_->closeAll(500);
    log_.info(str("relay: stopped (", peers, " peers told)"));
}

}  // namespace sk
