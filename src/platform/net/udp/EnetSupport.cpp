// ENet start-up and the pieces both ends of the UDP transport share.
#include "platform/net/udp/EnetSupport.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace sk::udp {

void ensureEnet() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() == 0) std::atexit(enet_deinitialize);
    });
}

double monotonicMs() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return duration<double, std::milli>(steady_clock::now() - start).count();
}

std::string closeReason(uint32_t code) {
    switch (code) {
        case kClosedByClient:
            return "closed by the client";
        case kClosedByRelay:
            return "closed by the relay";
        case kRelayFull:
            return "the relay is full";
        case kRelayStopping:
            return "the relay is shutting down";
        default:
            return "connection closed";
    }
}

}  // namespace sk::udp
