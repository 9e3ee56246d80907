// Drives a Relay from a server transport: decodes what arrives, feeds the room logic, encodes and sends
// what it answers. The same host serves the in-process network and UDP.
#pragma once

#include "platform/core/Log.h"
#include "platform/net/Transport.h"
#include "services/relay/Relay.h"

namespace sk {

class RelayHost {
public:
    RelayHost(ServerTransport& transport, RelayConfig config, Log& log);
    // Handles everything that has arrived, runs the due stream ticks and sends the answers.
    void update();
    Relay& relay() { return relay_; }
    const Relay& relay() const { return relay_; }
    uint64_t messagesIn() const { return messagesIn_; }
    uint64_t messagesOut() const { return messagesOut_; }

private:
    void flush();
    ServerTransport& transport_;
    Log& log_;
    Relay relay_;
    std::vector<TransportEvent> events_;
    uint64_t messagesIn_ = 0;
    uint64_t messagesOut_ = 0;
};

}  // namespace sk
