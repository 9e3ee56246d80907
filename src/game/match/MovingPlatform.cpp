// The back-and-forth path of a map's moving platform.
#include "game/match/MovingPlatform.h"

#include <cmath>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/physics/Rigidbody.h"

namespace sk {

// Works out the platform's place afresh from the time elapsed since Awake, not by adding up steps,
// so rounding errors don't build up. Awake records the start time and sets the platform at pointA;
// each FixedUpdate then asks positionAt for the next place.
void MovingPlatform::Deserialize(Fields& f) {
    f.get("pointA", pointA);
    f.get("pointB", pointB);
    f.get("speed", speed);
    f.get("pauseAtEnds", pauseAtEnds);
    if (speed <= 0) f.error("speed", "must be more than 0");
    if (pauseAtEnds < 0) f.error("pauseAtEnds", "must not be negative");
}

void MovingPlatform::Awake() {
    body_ = GetComponent<Rigidbody>();
    if (!body_ || !body_->isKinematic())
        log().warning("MovingPlatform on \"" + gameObject()->name +
                      "\" moves best with a kinematic Rigidbody");
    startTime_ = time().time;
    transform()->setPosition(pointA);
}

Vector3 MovingPlatform::positionAt(double seconds) const {
    const double length = Vec3::Distance(pointA, pointB);
    // Coinciding points would give a zero travel time and, without a pause, a zero cycle, which
    // makes fmod return NaN.
    if (length <= 0 || speed <= 0) return pointA;
    const double travel = length / speed;
    const double cycle = 2 * (travel + pauseAtEnds);
    // With points 10 apart, speed 2 and pause 1, travel is 5 and the cycle 12: t = 9 gives 1 - (9
    // - 7) / 5 = 0.6, on the way back.
    double t = std::fmod(std::max(0.0, seconds), cycle);
    double along;
    if (t < pauseAtEnds)
        along = 0;
    else if (t < pauseAtEnds + travel)
        along = (t - pauseAtEnds) / travel;
    else if (t < 2 * pauseAtEnds + travel)
        along = 1;
    else
        along = 1 - (t - 2 * pauseAtEnds - travel) / travel;
    return Vec3::Lerp(pointA, pointB, static_cast<float>(along));
}

void MovingPlatform::FixedUpdate() {
    const Vector3 next = positionAt(time().time + time().fixedDeltaTime - startTime_);
    if (body_)
        body_->MovePosition(next);
    else
        transform()->setPosition(next);
}

}  // namespace sk
