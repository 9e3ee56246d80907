// The relay load generator: a relay on a loopback port in its own thread and simulated players over
// UDP in rooms of `players`, each streaming `payload` bytes at `rate` per second to the others, with
// an occasional remote call and property write. Bounded in players and time; stops by itself. A player
// whose join is refused, unanswered or lost with its connection tries again with back-off; the report
// counts those retries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace sk {

class LobbyDirectory;
class Log;

struct RelayLoadOptions {
    int rooms = 10;
    int players = 12;              // per room
    double rate = 20;              // stream messages per player per second
    int payload = 100;             // bytes per stream message
    double seconds = 10;           // measured traffic, after every player is in its room
    double callsPerSecond = 1;     // per player
    double writesPerSecond = 0.5;  // per player
    int clientThreads = 4;
    // Several relays, each on a thread of its own, sharing one lobby through the directory this makes for
    // each (given the address its clients reach it at). A room lives on relay (room % relays); most of
    // its players start on another relay and are sent there by the lobby.
    int relays = 1;
    std::function<std::shared_ptr<LobbyDirectory>(const std::string& relayAddress, Log& log)> directoryFor;
    // Instead: relays already running as processes of their own (their UDP ports on loopback), with the
    // CPU seconds they have used so far, read when the measured window opens and when it closes.
    std::vector<uint16_t> externalRelays;
    std::function<double()> externalCpuSeconds;
};

struct RelayLoadReport {
    int players = 0;
    double joinSeconds = 0;  // until every player was in his room
    // Joins and creations sent again: refused, unanswered, or lost with the connection (reconnects).
    uint64_t joinRetries = 0;
    uint64_t reconnects = 0;
    double wallSeconds = 0;
    int relays = 1;
    double relayCpuSeconds = 0;  // all relays together
    double cpuPerWallSecond = 0;
    double playersPerCore = 0;
    double deliveredPerSecond = 0;  // stream entries, calls and property changes that reached a player
    // Relay latency: calls and writes end to end, streams from their tick (not for relays of their own,
    // whose clocks start elsewhere).
    double p50Ms = 0, p99Ms = 0;
    double streamP50Ms = 0, streamP99Ms = 0;  // stream data end to end, the wait for the tick included
    double bytesSentPerPlayer = 0;            // per second
    double bytesReceivedPerPlayer = 0;
    uint64_t reliableDelivered = 0;  // calls and property changes
    uint64_t reliableExpected = 0;
    uint64_t streamEntriesDelivered = 0;
    int joinsSentElsewhere = 0;    // joins the lobby sent on to another relay
    std::string summary() const;   // the readable lines
    std::string lastLine() const;  // players_per_core=N p99_ms=X delivered=D expected=E
};

// Caps: 200 rooms, 64 players a room, 2000 messages a second, 60 seconds, 16 relays.
Result<RelayLoadReport> runRelayLoad(const RelayLoadOptions& options);

}  // namespace sk
