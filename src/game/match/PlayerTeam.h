// The team a player of the room is on, as his own properties say.
#pragma once

#include <string>

#include "game/match/MatchKeys.h"
#include "platform/net/NetPlayer.h"

namespace sk {

// The player's "TeamName" ("Spectators" or a team's name), or "" before he wrote one.
inline std::string teamOf(const NetPlayer& p) {
    std::string team;
    p.get(MatchKeys::TeamName, team);
    return team;
}

}  // namespace sk
