// The relay's UDP end (ENet): every connected peer, reliable ordered traffic on channel 0, streams on
// channel 1. Waits on the socket with a timeout, so an idle relay sleeps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Result.h"
#include "platform/net/Transport.h"
#include "platform/net/udp/EnetSupport.h"

namespace sk {

struct UdpServerOptions {
    std::string bind = "0.0.0.0";
    uint16_t port = 7777;  // 0: any free port (tests)
    size_t maxPeers = 1024;
    // A peer that acknowledges nothing for this long is disconnected as "timed out".
    double peerTimeoutMs = udp::kDefaultTimeoutMs;
};

struct UdpServerCounters {
    uint64_t datagramsIn = 0;  // packets handed up
    uint64_t packetsOut = 0;   // packets queued to peers
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    uint64_t oversized = 0;  // packets past the message size limit, refused without decoding
};

class UdpServerTransport final : public ServerTransport {
public:
    // Logs one line per connect and disconnect into `log` when given.
    static Result<std::unique_ptr<UdpServerTransport>> open(const UdpServerOptions& options,
                                                            Log* log = nullptr);
    ~UdpServerTransport() override;
    UdpServerTransport(const UdpServerTransport&) = delete;
    UdpServerTransport& operator=(const UdpServerTransport&) = delete;

    // Waits up to `waitMs` for traffic and takes everything that arrived; then poll() hands it out.
    void service(int waitMs);
    // Sends everything queued by send() and disconnect().
    void flush();

    void send(PeerId peer, std::vector<uint8_t> bytes, Delivery delivery) override;
    void poll(std::vector<TransportEvent>& out) override;
    // Sends what is queued for the peer, then closes it; the relay is not told again.
    void disconnect(PeerId peer, const std::string& reason) override;
    double nowMs() const override;

    // Closes every peer ("the relay is shutting down") and waits up to `waitMs` for them to hear it.
    void closeAll(int waitMs);

    uint16_t port() const;
    size_t peerCount() const;
    // "127.0.0.1:50123", or empty for a peer not connected.
    std::string peerAddress(PeerId peer) const;
    const UdpServerCounters& counters() const { return counters_; }

    struct Impl;

private:
    UdpServerTransport();
    std::unique_ptr<Impl> impl_;
    UdpServerCounters counters_;
};

}  // namespace sk
