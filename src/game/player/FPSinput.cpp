// Input sampling for the movement controller, written after all per-frame work.
#include "game/player/FPSinput.h"

#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/input/Input.h"

namespace sk {

Vector3 FPSinput::shapeInput(Vector3 v) {
    // A stick at rest may report a tiny value whose length rounds to 0; dividing by it would hand
    // the controller a NaN direction. Such values, and values that are not numbers, are no input.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return Vec3::zero;
    float length = Vec3::Magnitude(v);
    if (!(length > kDeadZone)) return Vec3::zero;
    v /= length;
    float l = std::min(1.0f, length);
    return v * (l * l);  // diagonals at most 1, small deflections damped
}

void FPSinput::LateUpdate() {
    if (!motor) return;
    Vector3 v = shapeInput(Vector3(input().axis("Horizontal"), 0, input().axis("Vertical")));
    motor->inputMoveDirection = transform()->rotation() * v;
    motor->inputJump = input().keyDown("space");
    motor->inputRun = input().key("left shift");
    motor->inputCrouch = input().keyDown("c");
    motor->inputProne = input().keyDown("left ctrl");
}

}  // namespace sk
