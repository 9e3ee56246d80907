// WalkSway: bobs the local player's weapon holder; the selected weapon sets its amplitude (smaller
// while aiming). Prone, it keeps the standing bob.
#pragma once

#include "game/player/Bobbing.h"

namespace sk {

class WalkSway : public Bobbing {
    SK_COMPONENT(WalkSway)

protected:
    bool isWalkSway() const override { return true; }
};

}  // namespace sk
