// MovingPlatform: a kinematic body of a map that travels back and forth between two points at a steady
// speed, on the physics step, so characters standing on it ride along.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

class Rigidbody;

class MovingPlatform : public Component {
public:
    SK_COMPONENT(MovingPlatform)

    Vector3 pointA{0, 0, 0};
    Vector3 pointB{0, 0, 0};
    float speed = 2;        // units per second
    float pauseAtEnds = 0;  // seconds of rest at each end

    void Deserialize(Fields& f) override;
    void Awake() override;
    void FixedUpdate() override;
    // Where the platform is at a given time since it started.
    Vector3 positionAt(double seconds) const;

private:
    Ref<Rigidbody> body_;
    double startTime_ = 0;
};

}  // namespace sk
