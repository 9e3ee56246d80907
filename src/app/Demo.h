// Demo: a whole match on one machine. An embedded relay on the in-process network (with the delay,
// jitter and loss asked for), an embedded account service on a loopback port, N client worlds played by
// bots that sign in to their accounts, connect, create or join one room,
// load its map, choose teams and fight until the round clock reaches 0, through the restart for as
// many rounds as asked; then a summary, a JSON line and the check of the match's books on every client
// (after every round); last the service's leaderboard, whose totals must equal the match's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/accounts/Account.h"

namespace sk {
class World;
}

namespace sk::app {

struct DemoOptions {
    int players = 6;
    int minutes = 1;
    int rounds = 1;
    uint64_t seed = 1;
    bool headless = true;
    std::string map = "Warehouse";
    // Link conditions between every client and the relay (one way).
    double delayMs = 0;
    double jitterMs = 0;
    double lossPercent = 0;
    // Seconds into the match at which the master client leaves the room; negative: never.
    double masterLeavesAt = -1;
    // Called after every frame with the client worlds (a window watching the match); false stops it.
    std::function<bool(const std::vector<World*>&)> onFrame;
    // Seconds of match over which the network's traffic is measured (from the first second the round
    // clock runs); 0: not measured.
    double trafficSeconds = 0;
    // Stream ticks per second of every client; 0: the client's own setting.
    int streamRate = 0;
    // Seconds of match between two lines of the tables a long match could grow (the relay's objects,
    // buffered calls and view ids, the clients' views and objects, the process's memory); 0: none.
    double tablesEvery = 0;
};

// Bytes the in-process network carried during the measured window, all messages and stream messages.
struct DemoTraffic {
    double seconds = 0;  // 0: the window was not reached
    int players = 0;     // players in the room at the window's start
    uint64_t toClients = 0, toRelay = 0;
    uint64_t streamToClients = 0, streamToRelay = 0;
};

struct DemoResult {
    int exitCode = 1;
    std::string failure;             // why it failed, empty when it did not
    std::vector<int> killsByMinute;  // kills whose victim died in each minute of the match
    int kills = 0;                   // over all rounds
    int deaths = 0;                  // over all rounds
    int roundsPlayed = 0;
    // Each round's result line as each player's client showed it, by nickname.
    std::vector<std::vector<std::pair<std::string, std::string>>> results;
    bool masterLeft = false;
    std::string newMaster;  // who took over when the master left
    DemoTraffic traffic;
    // The account service's board after the match, best first ("KDR" order), with the games played and
    // won of the "WLR" board; names as the public lists show them.
    std::vector<Account> leaderboard;
};

// Runs the demo, writing its progress and summary to `out`, and its errors to `err`.
DemoResult runDemo(const DemoOptions& options, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace sk::app
