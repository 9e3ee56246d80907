// RaycastHit: what a ray, sphere or capsule cast found nearest along its way.
#pragma once

#include "platform/core/Math.h"

namespace sk {

class Collider;
class Rigidbody;
class Transform;
class GameObject;

// A query result, read at once: the collider pointer is not kept across frames.
struct RaycastHit {
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 0, 0};  // of the surface that was hit, pointing back towards the query
    float distance = 0;       // along the query direction, from its origin
    Collider* collider = nullptr;

    // The body the hit collider belongs to (its own object's or an ancestor's), or null.
    Rigidbody* rigidbody() const;
    // The body's transform when the collider belongs to one, else the collider's own.
    Transform* transform() const;
    GameObject* gameObject() const;
};

}  // namespace sk
