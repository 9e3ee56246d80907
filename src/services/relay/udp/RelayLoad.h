// The relay load generator: a relay on a loopback port in its own thread and simulated players over
// UDP in rooms of `players`, each streaming `payload` bytes at `rate` per second to the others, with
// an occasional remote call and property write. Bounded in players and time; stops by itself. A player
// whose join is refused, unanswered or lost with its connection tries again with back-off; the report
// counts those retries.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Result.h"

namespace sk {

struct RelayLoadOptions {
    int rooms = 10;
    int players = 12;              // per room
    double rate = 20;              // stream messages per player per second
    int payload = 100;             // bytes per stream message
    double seconds = 10;           // measured traffic, after every player is in its room
    double callsPerSecond = 1;     // per player
    double writesPerSecond = 0.5;  // per player
    int clientThreads = 4;
};

struct RelayLoadReport {
    int players = 0;
    double joinSeconds = 0;  // until every player was in his room
    // Joins and creations sent again: refused, unanswered, or lost with the connection (reconnects).
    uint64_t joinRetries = 0;
    uint64_t reconnects = 0;
    double wallSeconds = 0;
    double relayCpuSeconds = 0;
    double cpuPerWallSecond = 0;
    double playersPerCore = 0;
    double deliveredPerSecond = 0;  // stream entries, calls and property changes that reached a player
    double p50Ms = 0, p99Ms = 0;    // relay latency: calls and writes end to end, streams from their tick
    double streamP50Ms = 0, streamP99Ms = 0;  // stream data end to end, the wait for the tick included
    double bytesSentPerPlayer = 0;            // per second
    double bytesReceivedPerPlayer = 0;
    uint64_t reliableDelivered = 0;  // calls and property changes
    uint64_t reliableExpected = 0;
    uint64_t streamEntriesDelivered = 0;
    std::string summary() const;   // the readable lines
    std::string lastLine() const;  // players_per_core=N p99_ms=X delivered=D expected=E
};

// Caps: 200 rooms, 64 players a room, 2000 messages a second, 60 seconds.
Result<RelayLoadReport> runRelayLoad(const RelayLoadOptions& options);

}  // namespace sk
