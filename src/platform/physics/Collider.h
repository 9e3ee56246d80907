// Collider: the base of every shape the physics sees (box, sphere, capsule, character controller).
// It follows its object's Transform; while enabled on an active object it is part of the world.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/physics/PhysicsTypes.h"

namespace sk {

class Rigidbody;
namespace physics {
struct Entry;
class Engine;
}  // namespace physics

class Collider : public Component {
public:
    enum class ShapeKind { Box, Sphere, Capsule };
    // The shape in the object's local space, before the object's scale.
    struct ShapeDesc {
        ShapeKind kind = ShapeKind::Box;
        Vector3 center{0, 0, 0};
        Vector3 halfExtents{0.5f, 0.5f, 0.5f};  // box
        float radius = 0.5f;                    // sphere, capsule
        float height = 2;                       // capsule, end to end
        int direction = 1;                      // capsule axis: 0 x, 1 y, 2 z
        bool operator==(const ShapeDesc&) const = default;
    };

    Collider(const Collider& o) : Component(o), isTrigger(o.isTrigger), center(o.center) {}
    ~Collider() override;

    // A trigger is passed through and reports OnTriggerEnter/Exit instead of collisions.
    bool isTrigger = false;
    Vector3 center{0, 0, 0};

    virtual ShapeDesc describe() const = 0;

    // The body this collider belongs to: its own object's or the nearest ancestor's, or null.
    Rigidbody* attachedRigidbody() const;
    // World-space axis-aligned box around the shape as the Transform places it now.
    Bounds bounds() const;
    Vector3 ClosestPointOnBounds(const Vector3& p) const { return bounds().ClosestPoint(p); }
    // The collider's placement in the world: object position plus rotated, scaled centre.
    Vector3 worldCenter() const;
    // True when p lies inside the shape (on its surface counts as inside).
    bool containsPoint(const Vector3& p) const;

    void Deserialize(Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;

protected:
    Collider() = default;

private:
    friend class physics::Engine;
    physics::Entry* entry_ = nullptr;  // set while the physics holds it
    int child_ = -1;                   // index in its body's compound shape, -1 when standing alone
    ShapeDesc built_{};
    Vector3 builtScale_{1, 1, 1};
    bool builtTrigger_ = false;
};

}  // namespace sk
