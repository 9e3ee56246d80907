// What both ends of the UDP transport agree on: channels, close codes and the library's start-up.
#pragma once

#include <cstdint>
#include <string>

namespace sk::udp {

// Channel 0 carries reliable ordered traffic (control, calls, properties), channel 1 the streams.
inline constexpr uint8_t kReliableChannel = 0;
inline constexpr uint8_t kUnreliableChannel = 1;
inline constexpr size_t kChannelCount = 2;

// The data word of a disconnect: why the side that closed did so.
inline constexpr uint32_t kClosedUnknown = 0;
inline constexpr uint32_t kClosedByClient = 1;
inline constexpr uint32_t kClosedByRelay = 2;
inline constexpr uint32_t kRelayFull = 3;
inline constexpr uint32_t kRelayStopping = 4;

// A peer that acknowledges nothing for this long is taken as gone.
inline constexpr double kDefaultTimeoutMs = 10'000;

// Starts the library once per process (safe to call from any thread, any number of times).
void ensureEnet();

// Milliseconds on a monotonic clock shared by every transport in the process.
double monotonicMs();

// The library's own clock, by which it times pings, retransmissions and timeouts (process-wide). It
// follows the system's clock unless a test drives it: from driveClock() on it moves only by
// advanceClock(), and every transport sets it (syncClock) before it services its host, so a timeout
// of seconds passes in as many steps as the test likes. releaseClock() lets it run on from there.
void driveClock();
void advanceClock(double ms);
void releaseClock();
void syncClock();
// The library's clock now, in milliseconds (driven or not).
double libraryClockMs();

// "close code 3" -> "the relay is full" etc., for disconnect reasons.
std::string closeReason(uint32_t code);

}  // namespace sk::udp
