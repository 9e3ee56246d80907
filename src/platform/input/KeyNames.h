// Key names as the game writes them ("space", "left shift", "Left Control", "W", "3"), reduced to one
// canonical spelling.
#pragma once

#include <string>
#include <string_view>

namespace sk {

// The canonical name ("left ctrl", "return", "a", "1"), or "" for a name no key has.
std::string canonicalKeyName(std::string_view name);

}  // namespace sk
