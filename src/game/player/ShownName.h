// ShownName: a player's name as the kill feed, the name tags and the name plates show it. Names come
// from other players, so they are cleaned before they are compared or drawn (and drawn literally).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/Str.h"

namespace sk {

// Longest name shown, in characters.
inline constexpr size_t kShownNameChars = 24;

// One line without control characters, blanks trimmed on both ends, at most kShownNameChars long.
inline std::string shownName(std::string_view name) {
    return trim(displayText(trim(name), kShownNameChars));
}

}  // namespace sk
