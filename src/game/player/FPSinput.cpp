// Input sampling for the movement controller, written after all per-frame work.
#include "game/player/FPSinput.h"

#include "platform/core/GameObject.h"
#include "platform/input/Input.h"

namespace sk {

Vector3 FPSinput::shapeInput(Vector3 v) {
    if (v == Vec3::zero) return v;
    float length = Vec3::Magnitude(v);
    v /= length;
    float l = std::min(1.0f, length);
    return v * (l * l);  // diagonals at most 1, small deflections damped
}

void FPSinput::LateUpdate() {
    if (!motor) return;
    Vector3 v = shapeInput(Vector3(Input::GetAxis("Horizontal"), 0, Input::GetAxis("Vertical")));
    motor->inputMoveDirection = transform()->rotation() * v;
    motor->inputJump = Input::GetKeyDown("space");
    motor->inputRun = Input::GetKey("left shift");
    motor->inputCrouch = Input::GetKeyDown("c");
    motor->inputProne = Input::GetKeyDown("left ctrl");
}

}  // namespace sk
