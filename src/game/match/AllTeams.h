// A team record as the match manager holds it: its name and its spawn points in the map.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Transform.h"

namespace sk {

struct AllTeams {
    std::string teamName;
    std::vector<Ref<Transform>> spawnPoints;
};

// Team colours: team 1 yellow, team 2 red.
namespace TeamColors {
inline constexpr Color Team1{1.0f, 0.9215686f, 0.0156863f, 1.0f};
inline constexpr Color Team2{1.0f, 0.0f, 0.0f, 1.0f};
}  // namespace TeamColors

}  // namespace sk
