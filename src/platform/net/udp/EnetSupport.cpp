// ENet start-up and the pieces both ends of the UDP transport share.
#include "platform/net/udp/EnetSupport.h"

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace sk::udp {

namespace {
// Starts ENet once and lets a test take over its clock. While g_driven is set, g_drivenMs holds
// the time that counts: advanceClock moves it and writes it to ENet, and syncClock writes it again
// before a host is serviced, since ENet's own time runs on in between.
std::atomic<bool> g_driven{false};
std::atomic<enet_uint32> g_drivenMs{0};
}  // namespace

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

void driveClock() {
    ensureEnet();
    // The time is stored before the flag, so a thread that sees g_driven set also finds the
    // starting value.
    g_drivenMs = enet_time_get();
    g_driven = true;
}

void advanceClock(double ms) {
    if (!g_driven) return;
    // A negative step counts as 0 and leaves the driven time where it is.
    g_drivenMs += static_cast<enet_uint32>(ms > 0 ? ms : 0);
    enet_time_set(g_drivenMs);
}

void releaseClock() {
    g_driven = false;
}

void syncClock() {
    if (g_driven) enet_time_set(g_drivenMs);
}

double libraryClockMs() {
    return g_driven ? static_cast<double>(g_drivenMs.load()) : static_cast<double>(enet_time_get());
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
