// Weapon: one entry of the game's weapon catalogue, and of a player's loadout.
#pragma once

#include <string>

#include "platform/core/Math.h"

namespace sk {

struct Weapon {
    std::string Name;
    int LevelRequired = 0;
    bool IsUnlocked = true;
    std::string Icon;
    std::string Prefab;  // template of the first-person weapon object
    Vector3 OffsetFromCamera{0, 0, 0};
    bool AddOnStart = false;
};

}  // namespace sk
