// A relay running inside the process on the in-process network: for the demo and the bots, which
// step it with the frames of their worlds. Nothing to start by hand.
#pragma once

#include <memory>

#include "platform/core/Log.h"
#include "platform/net/LocalNetwork.h"
#include "services/relay/RelayHost.h"

namespace sk {

class LocalRelay {
public:
    explicit LocalRelay(RelayConfig config = {}, LinkConditions link = {}, uint64_t seed = 1);
    // Moves the network clock on by `ms` and lets the relay handle what has arrived.
    void step(double ms);
    // Hand this to each world's NetworkClient::setConnector.
    std::shared_ptr<Connector> connector() { return network_.connector(); }
    LocalNetwork& network() { return network_; }
    RelayHost& host() { return host_; }
    Log& log() { return log_; }

private:
    Log log_{"relay"};
    LocalNetwork network_;
    RelayHost host_;
};

}  // namespace sk
