// Where text sits inside its rectangle.
#pragma once

#include <string_view>

namespace sk {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

// Parses "UpperLeft" ... "LowerRight"; false for anything else.
bool parseTextAnchor(std::string_view text, TextAnchor& out);

}  // namespace sk
