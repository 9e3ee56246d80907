// The in-process relay.
#include "services/relay/LocalRelay.h"

namespace sk {

// Binds a relay host to the server end of an in-process network and drives both from one call.
LocalRelay::LocalRelay(RelayConfig config, LinkConditions link, uint64_t seed)
    : network_(seed), host_(network_.server(), std::move(config), log_) {
    network_.setConditions(link);
}

void LocalRelay::step(double ms) {
    network_.advance(ms);
    host_.update();
}

}  // namespace sk
