// Collider basics: joining and leaving the physics, bounds and point tests from the Transform.
#include "platform/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsEngine.h"
#include "platform/physics/Rigidbody.h"

namespace sk {

namespace {
// Callers pass absolute scales, so the result is never negative; a sphere scaled unevenly takes
// the largest axis and stays a sphere.
float maxComponent(const Vector3& v) {
    return std::max(v.x, std::max(v.y, v.z));
}

// Radius and half segment length of a capsule after scaling.
void scaledCapsule(const Collider::ShapeDesc& d, const Vector3& s, float& radius, float& halfSegment) {
    const int axis = std::clamp(d.direction, 0, 2);
    const float radial = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    radius = d.radius * radial;
    // The height runs end to end, so both caps come off it: height 2 and radius 0.5 at scale 1
    // leave 0.5, while scale (2, 1, 1) on a y capsule makes the radius 1 and the half segment 0, a
    // plain sphere.
    halfSegment = std::max(0.0f, d.height * s[axis] * 0.5f - radius);
}

Vector3 axisVector(int direction) {
    Vector3 a{0, 0, 0};
    a[std::clamp(direction, 0, 2)] = 1;
    return a;
}
}  // namespace

Collider::~Collider() = default;

void Collider::Deserialize(Fields& f) {
    f.get("isTrigger", isTrigger);
    f.get("center", center);
}

void Collider::OnEnable() {
    world().system<Physics>().engine().addCollider(*this);
}

void Collider::OnDisable() {
    // findSystem may give null, in which case there is nothing to leave.
    if (Physics* p = world().findSystem<Physics>()) p->engine().removeCollider(*this);
}

// Walks from the collider's own object up through the parents; a disabled or inactive body is
// passed over and the walk goes on above it.
Rigidbody* Collider::attachedRigidbody() const {
    for (const GameObject* g = gameObject(); g; g = g->parentObject())
        for (Rigidbody* rb : g->GetComponents<Rigidbody>())
            if (rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

Vector3 Collider::worldCenter() const {
    const Transform* t = transform();
    // The signed scale is applied before the rotation, so a mirrored object also mirrors its
    // centre offset.
    return t->position() + t->rotation() * (center * t->lossyScale());
}

Bounds Collider::bounds() const {
    const ShapeDesc d = describe();
    const Transform* t = transform();
    const Vector3 s = glm::abs(t->lossyScale());
    // A character capsule stays upright, so its object's rotation turns only the centre offset.
    const Quaternion rot = dynamic_cast<const CharacterController*>(this) ? Quat::identity : t->rotation();
    Bounds b;
    b.center = worldCenter();
    switch (d.kind) {
        case ShapeKind::Box: {
            // The columns of r are the box's local axes in world space, so each world extent adds
            // up what the three half sizes reach along it: a cube of half size 1 turned 45 degrees
            // about y reaches 1.414 along x.
            const glm::mat3 r = glm::mat3_cast(rot);
            const Vector3 he = d.halfExtents * s;
            for (int i = 0; i < 3; ++i)
                b.extents[i] = std::abs(r[0][i]) * he.x + std::abs(r[1][i]) * he.y + std::abs(r[2][i]) * he.z;
            break;
        }
        case ShapeKind::Sphere:
            b.extents = Vector3(d.radius * maxComponent(s));
            break;
        case ShapeKind::Capsule: {
            float radius = 0, half = 0;
            scaledCapsule(d, s, radius, half);
            b.extents = glm::abs(rot * axisVector(d.direction)) * half + Vector3(radius);
            break;
        }
    }
    return b;
}

bool Collider::containsPoint(const Vector3& p) const {
    const ShapeDesc d = describe();
    const Transform* t = transform();
    const Vector3 s = glm::abs(t->lossyScale());
    const Quaternion rot = dynamic_cast<const CharacterController*>(this) ? Quat::identity : t->rotation();
    const Vector3 local = Quat::Inverse(rot) * (p - worldCenter());
    switch (d.kind) {
        case ShapeKind::Box: {
            const Vector3 he = d.halfExtents * s;
            return std::abs(local.x) <= he.x && std::abs(local.y) <= he.y && std::abs(local.z) <= he.z;
        }
        case ShapeKind::Sphere:
            return Vec3::Magnitude(local) <= d.radius * maxComponent(s);
        case ShapeKind::Capsule: {
            float radius = 0, half = 0;
            scaledCapsule(d, s, radius, half);
            const Vector3 axis = axisVector(d.direction);
            // Nearest point of the capsule's inner segment; p is inside when it is no further than
            // the radius from it.
            const float along = std::clamp(Vec3::Dot(local, axis), -half, half);
            return Vec3::Magnitude(local - axis * along) <= radius;
        }
    }
    return false;
}

}  // namespace sk
