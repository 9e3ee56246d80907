// CharacterController: an upright capsule moved by offsets. Move slides along what it touches,
// climbs steps up to stepOffset, treats slopes steeper than slopeLimit as walls, reports every contact
// to OnControllerColliderHit of its object, and returns which sides were touched.
#pragma once

#include "platform/physics/Collider.h"
#include "platform/physics/ControllerColliderHit.h"
#include "platform/physics/PhysicsTypes.h"

namespace sk {

class CharacterController : public Collider {
    SK_COMPONENT(CharacterController)
public:
    float height = 2;  // end to end, never less than 2 * radius
    float radius = 0.5f;
    float slopeLimit = 45;           // degrees: steeper ground counts as a wall
    float stepOffset = 0.3f;         // highest ledge climbed while walking on the ground
    float skinWidth = 0.08f;         // the controller keeps min(skinWidth, 0.01) away from surfaces
    float minMoveDistance = 0.001f;  // shorter moves are not made
    // Off: the capsule is still seen by queries and by other movers, but Move ignores what it touches.
    bool detectCollisions = true;

    // Moves by `motion` (world units). Does nothing while the controller is disabled.
    CollisionFlags Move(const Vector3& motion);

    bool isGrounded() const { return hasFlag(flags_, CollisionFlags::Below); }
    CollisionFlags collisionFlags() const { return flags_; }
    // The displacement of the last move divided by the frame time it was made in.
    Vector3 velocity() const { return velocity_; }

    ShapeDesc describe() const override;
    void Deserialize(Fields& f) override;

private:
    CollisionFlags flags_ = CollisionFlags::None;
    Vector3 velocity_{0, 0, 0};
};

}  // namespace sk
