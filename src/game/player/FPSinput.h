// FPSinput: turns the movement axes and keys into the controller's inputs at the end of every frame.
#pragma once

#include "game/player/FPScontroller.h"

namespace sk {

class FPSinput : public Component {
public:
    SK_COMPONENT(FPSinput)
    Ref<FPScontroller> motor;

    void Awake() override { motor = GetComponent<FPScontroller>(); }
    void LateUpdate() override;
    // Stick lengths at or below this are no input (their square would be far below any real motion).
    static constexpr float kDeadZone = 1e-5f;
    // The stick vector as the controller wants it: unit direction times min(1, length) squared; zero
    // for a stick within the dead zone or an axis that is not a finite number.
    static Vector3 shapeInput(Vector3 v);
};

}  // namespace sk
