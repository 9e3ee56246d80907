// The bob's phase, target and easing, shared by the camera bob and the weapon sway.
#include "game/player/Bobbing.h"

#include <cmath>

#include "game/player/FPScontroller.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"

namespace sk {

void Bobbing::Deserialize(Fields& f) {
    f.get("walkBobbingSpeed", walkBobbingSpeed);
    f.get("runBobbingSpeed", runBobbingSpeed);
    f.get("idleBobbingSpeed", idleBobbingSpeed);
    f.get("bobbingAmount", bobbingAmount);
    f.get("smooth", smooth);
}

void Bobbing::Awake() {
    midpoint = transform()->localPosition;
    player = transform()->root()->gameObject();
    motor = player->GetComponent<FPScontroller>();
    bobbingSpeed = idleBobbingSpeed;
}

void Bobbing::FixedUpdate() {
    const FPScontroller* m = motor.get();
    const bool prone = m && m->prone;
    if (prone && !isWalkSway()) return;
    const bool grounded = !m || m->grounded;
    const bool walking = m && m->Walking;
    const bool running = m && m->Running;

    const float a = std::sin(2 * timer), b = std::sin(timer);
    // The speed is scaled on the way, never in place: a run of slow motion must leave the authored
    // speeds as they were.
    timer += stepAdvance(bobbingSpeed, time().fixedDeltaTime);
    constexpr float kTwoPi = 6.28318530718f;
    if (timer > kTwoPi) timer -= kTwoPi;

    Vector3 target = midpoint;
    // In the air the bob rests at its midpoint (not at the pivot's origin, which would drop the
    // camera to the feet of a pivot placed at eye height).
    if (a != 0 && grounded)
        target = Vector3(midpoint.x + b * BobbingAmount, midpoint.y + a * BobbingAmount, midpoint.z);

    if (walking && !running && !(isWalkSway() && prone)) {
        bobbingSpeed = walkBobbingSpeed;
        BobbingAmount = bobbingAmount;
    } else if (running && !(isWalkSway() && prone)) {
        bobbingSpeed = runBobbingSpeed;
        BobbingAmount = bobbingAmount;
    } else {
        bobbingSpeed = idleBobbingSpeed;
        BobbingAmount = 0.3f * bobbingAmount;
    }
    transform()->localPosition =
        Vec3::Lerp(transform()->localPosition, target, Mathf::Clamp01(time().deltaTime * smooth));
}

}  // namespace sk
