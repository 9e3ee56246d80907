// Climbing: latch, the per-step climb and the checks that let go.
#include "game/player/LadderPlayer.h"

#include "game/player/Ladder.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"

namespace sk {

// Moves a character along a ladder while it is latched. LatchLadder and UnlatchLadder switch the
// state and announce it by message. FixedUpdate does nothing until latched, then tests the ways to
// let go before it reads the movement input and moves the CharacterController that Start looked
// up.
void LadderPlayer::Deserialize(Fields& f) {
    f.get("climbSpeed", climbSpeed);
    f.get("climbDownThreshold", climbDownThreshold);
    f.get("inLandingPad", inLandingPad);
}

void LadderPlayer::Start() {
    controller = GetComponent<CharacterController>();
}

void LadderPlayer::LatchLadder(Ladder& ladder) {
    currentLadder = &ladder;
    climbDirection = ladder.ClimbDirection();
    latchedToLadder = true;
    trigger = true;
    SendMessage("OnLadder");
}

void LadderPlayer::UnlatchLadder() {
    latchedToLadder = false;
    trigger = false;
    currentLadder = nullptr;
    // ladderMovement is not cleared on letting go, so the message carries the movement of the last
    // climbing step.
    SendMessage("OffLadder", ladderMovement);
}

bool LadderPlayer::ladderInFront() const {
    const CharacterController* c = controller.get();
    if (!c) return false;
    const Vector3 up = transform()->up();
    // The cast starts from the capsule's own foot and reaches one radius ahead. Triggers are
    // ignored, so the ladder's trigger volume cannot count as the surface in front.
    const Vector3 bottom = transform()->position() + c->center - up * (c->height / 2);
    RaycastHit hit;
    return physics().capsuleCast(bottom, bottom + up * c->height, c->radius, transform()->forward(), hit,
                                 c->radius, Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore);
}

float LadderPlayer::viewForwardY() const {
    if (const Camera* cam = Camera::main(world())) return cam->transform()->forward().y;
    return transform()->forward().y;
}

void LadderPlayer::FixedUpdate() {
    if (!latchedToLadder) return;
    if (trigger && !ladderInFront()) {
        UnlatchLadder();
        return;
    }
    if (input().key("space")) {
        UnlatchLadder();
        return;
    }
    const float vertical = input().axis("Vertical");
    // With a threshold of -0.4, a view y of -0.5 gives -1, so holding forward (vertical 1) climbs
    // down and holding back climbs up.
    const float way = viewForwardY() > climbDownThreshold ? 1.0f : -1.0f;
    const Vector3 climb = Vec3::Normalize(climbDirection) * vertical * way;
    // On a landing pad the vertical input also pushes along the character's forward axis, on top
    // of the climb.
    lateralMove = transform()->TransformDirection(
        Vector3(input().axis("Horizontal"), 0, inLandingPad ? vertical : 0.0f));
    ladderMovement = climb + lateralMove;
    if (CharacterController* c = controller.get()) c->Move(ladderMovement * climbSpeed * time().deltaTime);
}

}  // namespace sk
