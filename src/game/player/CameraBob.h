// CameraBob: bobs the local player's camera while walking, running and standing; holds still prone.
#pragma once

#include "game/player/Bobbing.h"

namespace sk {

class CameraBob : public Bobbing {
    SK_COMPONENT(CameraBob)

protected:
    bool isWalkSway() const override { return false; }
};

}  // namespace sk
