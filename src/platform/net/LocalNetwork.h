// An in-process network between client worlds and one relay: adjustable one-way delay, jitter and
// loss (loss only for unreliable traffic), deterministic for a given seed and driven by its own clock.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/net/Transport.h"

namespace sk {

struct LinkConditions {
    double delayMs = 0;      // one way
    double jitterMs = 0;     // extra 0..jitter per packet; reliable packets still keep their order
    double lossPercent = 0;  // unreliable packets only
};

class LocalNetwork {
public:
    explicit LocalNetwork(uint64_t seed = 1);
    ~LocalNetwork();
    LocalNetwork(const LocalNetwork&) = delete;
    LocalNetwork& operator=(const LocalNetwork&) = delete;

    // The clock of every endpoint; nothing arrives until the clock has passed its delivery time.
    void advance(double ms);
    double nowMs() const;

    // Applies to packets sent from now on, in both directions.
    void setConditions(const LinkConditions& conditions);
    const LinkConditions& conditions() const;

    // The relay's end (one per network).
    ServerTransport& server();
    // A new client connection; the relay sees it one delay later.
    std::unique_ptr<ClientTransport> connect();
    // A connector handing out connect() for NetworkClient.
    std::shared_ptr<Connector> connector();

    // Counters for tests and benchmarks.
    uint64_t packetsSent() const;
    uint64_t packetsLost() const;
    enum class Direction { ToRelay = 0, ToClients = 1 };
    // Bytes of the data packets sent so far in one direction (lost ones included): all of them, or
    // those of one message type (the first byte of an encoded message).
    uint64_t bytesSent(Direction d) const;
    uint64_t bytesSent(Direction d, uint8_t messageType) const;

    struct Hub;

private:
    std::shared_ptr<Hub> hub_;
    std::unique_ptr<ServerTransport> server_;
};

}  // namespace sk
