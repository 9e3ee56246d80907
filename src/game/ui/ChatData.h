// ChatData: one shown line of the match chat.
#pragma once

#include <string>

#include "platform/core/Math.h"

namespace sk {

struct ChatData {
    std::string name;  // the sender part of the line ("  'Scout' : ")
    std::string text;  // the message
    Color color{1, 1, 1, 1};
    // Seconds left before the line disappears, kept from `expiresAt` on the world's clock.
    float timer = 0;
    double expiresAt = 0;
};

}  // namespace sk
