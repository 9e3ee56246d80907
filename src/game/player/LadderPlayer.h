// LadderPlayer: climbing on the local player's character. While latched it moves the capsule along the
// ladder with the vertical input (down when the view looks down far enough), sideways with the
// horizontal one, and lets go when no ladder is in front, on Space, or when the ladder's trigger is left.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

class CharacterController;
class Ladder;

class LadderPlayer : public Component {
    SK_COMPONENT(LadderPlayer)

public:
    float climbSpeed = 6;
    float climbDownThreshold = -0.4f;  // view forward y at and below which "forward" climbs down
    Vector3 climbDirection{0, 0, 0};
    Vector3 lateralMove{0, 0, 0};
    Vector3 ladderMovement{0, 0, 0};
    Ref<Ladder> currentLadder;
    bool latchedToLadder = false;
    bool inLandingPad = false;
    Ref<CharacterController> controller;
    bool trigger = false;

    void Deserialize(Fields& f) override;
    void Start() override;
    void FixedUpdate() override;

    // Deliver "OnLadder" and "OffLadder" to the character's own object (a receiver is required).
    void LatchLadder(Ladder& ladder);
    void UnlatchLadder();

private:
    bool ladderInFront() const;
    float viewForwardY() const;
};

}  // namespace sk
