// The relay's UDP end (ENet): every connected peer, reliable ordered traffic on channel 0, streams on
// channel 1. Waits on the socket with a timeout, so an idle relay sleeps. Hostile traffic is bounded
// here: handshakes have a deadline and a cap per address, a full relay says so, datagrams the library
// cannot read are dropped without ending the round, and unfinished fragmented messages have a cap per
// peer, a cap for all peers and a deadline.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Result.h"
#include "platform/net/Transport.h"
#include "platform/net/udp/EnetSupport.h"

struct _ENetEvent;

namespace sk {

struct UdpServerOptions {
    std::string bind = "0.0.0.0";
    uint16_t port = 7777;  // 0: any free port (tests)
    // Players at once; one more is told "the relay is full". A few slots beyond it are kept for
    // handshakes, so a full relay can still say so.
    size_t maxPeers = 1024;
    // A peer that acknowledges nothing for this long is disconnected as "timed out".
    double peerTimeoutMs = udp::kDefaultTimeoutMs;
    // A connect that does not finish its handshake in this time gives its slot back without a word.
    double handshakeTimeoutMs = 3000;
    // Handshakes under way from one address; more connects from it are dropped unanswered.
    size_t maxPendingPerAddress = 8;
    // Connected peers from one address (players behind one router share it); more are told "the relay is
    // full".
    size_t maxPeersPerAddress = 64;
    // Messages arriving in fragments: what one peer, and all peers together, may hold while they are
    // put together, and how long one message may take. A peer past either is disconnected.
    size_t maxReassemblyBytesPerPeer = 512 * 1024;
    size_t maxReassemblyBytes = 64 * 1024 * 1024;
    double reassemblyTimeoutMs = 5000;
};

struct UdpServerCounters {
    uint64_t datagramsIn = 0;  // packets handed up
    uint64_t packetsOut = 0;   // packets queued to peers
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    uint64_t oversized = 0;          // packets past the message size limit, refused without decoding
    uint64_t droppedDatagrams = 0;   // datagrams too large for the protocol, or unreadable
    uint64_t droppedConnects = 0;    // connects past the handshakes allowed for their address
    uint64_t refusedFull = 0;        // connects told "the relay is full"
    uint64_t handshakesExpired = 0;  // handshakes that did not finish in time
    uint64_t reassemblyDropped = 0;  // peers disconnected for unfinished fragmented messages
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
    void sendBytes(PeerId peer, const uint8_t* data, size_t size, Delivery delivery) override;
    void poll(std::vector<TransportEvent>& out) override;
    // Sends what is queued for the peer, then closes it; the relay is not told again.
    void disconnect(PeerId peer, const std::string& reason) override;
    double nowMs() const override;

    // Closes every peer ("the relay is shutting down") and waits up to `waitMs` for them to hear it.
    void closeAll(int waitMs);

    uint16_t port() const;
    size_t peerCount() const;
    // Slots taken by handshakes that have not finished.
    size_t pendingCount() const;
    // Bytes held for messages not yet delivered (fragments being put together included), all peers.
    size_t waitingBytes() const;
    // "127.0.0.1:50123", or empty for a peer not connected.
    std::string peerAddress(PeerId peer) const;
    const UdpServerCounters& counters() const { return counters_; }

    struct Impl;

private:
    UdpServerTransport();
    void handle(_ENetEvent& ev);
    std::unique_ptr<Impl> impl_;
    UdpServerCounters counters_;
};

}  // namespace sk
