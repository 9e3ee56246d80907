// Collision: what OnCollisionEnter/Exit hand to the components of each of the two objects.
#pragma once

#include <vector>

#include "platform/core/Math.h"

namespace sk {

class Collider;
class Rigidbody;
class Transform;
class GameObject;

struct ContactPoint {
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 0, 0};  // points from the other collider towards this one
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    float separation = 0;  // negative while the two overlap
};

// Seen from one side of the contact; valid during the callback only.
struct Collision {
    Collider* collider = nullptr;        // the other collider
    Rigidbody* rigidbody = nullptr;      // the other collider's body, if any
    Vector3 relativeVelocity{0, 0, 0};   // this side's velocity minus the other's, before the step
    std::vector<ContactPoint> contacts;  // empty on exit

    GameObject* gameObject() const;
    Transform* transform() const;
};

}  // namespace sk
