// Bobbing: the figure-of-eight bob that CameraBob (on the camera's bob pivot) and WalkSway (on the
// weapon holder) share. It advances its phase every physics step by a speed per step of 0.02 s of game
// time, so the bob keeps its rate whatever the physics step, and eases its object toward the target.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

class FPScontroller;

class Bobbing : public Component {
public:
    // The physics step the speeds are given for.
    static constexpr float kSpeedStep = 0.02f;

    float walkBobbingSpeed = 0.21f;  // radians per physics step of kSpeedStep
    float runBobbingSpeed = 0.35f;
    float idleBobbingSpeed = 0.1f;
    float bobbingAmount = 0.1f;  // amplitude while moving; 30 % of it while standing
    float smooth = 1;
    Vector3 midpoint{0, 0, 0};  // rest position, the own local position at creation
    Ref<GameObject> player;
    Ref<FPScontroller> motor;
    float timer = 0;          // phase, 0..2 pi
    float bobbingSpeed = 0;   // authored speed chosen for the next step (before the step-length factor)
    float BobbingAmount = 0;  // amplitude chosen for the next step

    void Deserialize(Fields& f) override;
    void Awake() override;
    void FixedUpdate() override;

    // The phase advance of one physics step of `fixedDeltaTime` seconds at the authored `speed`.
    static float stepAdvance(float speed, float fixedDeltaTime) {
        return speed * (fixedDeltaTime / kSpeedStep);
    }

protected:
    // CameraBob holds still while prone; WalkSway keeps the standing bob then.
    virtual bool isWalkSway() const = 0;
};

}  // namespace sk
