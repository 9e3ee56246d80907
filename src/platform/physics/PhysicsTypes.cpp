// Bounds maths and the convenience accessors of hits and collisions.
#include "platform/physics/PhysicsTypes.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/ControllerColliderHit.h"
#include "platform/physics/RaycastHit.h"
#include "platform/physics/Rigidbody.h"

namespace sk {

// The faces count as inside, so a box with zero extents still contains its own centre.
bool Bounds::Contains(const Vector3& p) const {
    const Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

Vector3 Bounds::ClosestPoint(const Vector3& p) const {
    return glm::clamp(p, min(), max());
}

// Gives 0 for a point inside or on the box, since ClosestPoint then returns p itself.
float Bounds::SqrDistance(const Vector3& p) const {
    return Vec3::SqrMagnitude(ClosestPoint(p) - p);
}

void Bounds::Encapsulate(const Bounds& other) {
    // Both corners are taken before center changes, because min() and max() are computed from it.
    // On one axis, -1..1 joined with 3..5 gives -1..5, stored as centre 2 and extent 3. A default
    // Bounds is a point at the origin, which stays included in the result.
    const Vector3 lo = glm::min(min(), other.min()), hi = glm::max(max(), other.max());
    center = (lo + hi) * 0.5f;
    extents = (hi - lo) * 0.5f;
}

Rigidbody* RaycastHit::rigidbody() const {
    return collider ? collider->attachedRigidbody() : nullptr;
}

Transform* RaycastHit::transform() const {
    // A body on an ancestor wins over the collider's own object, so hits on different child
    // colliders of one body give the same transform.
    if (Rigidbody* rb = rigidbody()) return rb->transform();
    return collider ? collider->transform() : nullptr;
}

GameObject* RaycastHit::gameObject() const {
    Transform* t = transform();
    return t ? t->gameObject() : nullptr;
}

GameObject* Collision::gameObject() const {
    if (rigidbody) return rigidbody->gameObject();
    return collider ? collider->gameObject() : nullptr;
}

Transform* Collision::transform() const {
    GameObject* g = gameObject();
    return g ? g->transform() : nullptr;
}

Rigidbody* ControllerColliderHit::rigidbody() const {
    return collider ? collider->attachedRigidbody() : nullptr;
}

// Unlike Collision::gameObject, this names the collider's own object even when a body owns the
// collider.
GameObject* ControllerColliderHit::gameObject() const {
    return collider ? collider->gameObject() : nullptr;
}

Transform* ControllerColliderHit::transform() const {
    return collider ? collider->transform() : nullptr;
}

}  // namespace sk
