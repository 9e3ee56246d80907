// Physics: the per-world simulation on Bullet. It steps in the world's fixed step, moves colliders to
// their Transforms, writes dynamic bodies back, and then delivers trigger and collision callbacks.
// Code queries the world it works in (physics() on a component, world.system<Physics>() elsewhere).
// Layer 2 is left out unless a mask asks for it, triggers are left out unless asked, and a cast never
// reports a collider it starts inside.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/WorldSystem.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/ControllerColliderHit.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/RaycastHit.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace sk {

class World;
namespace physics {
class Engine;
}

class Physics : public WorldSystem {
public:
    static constexpr int IgnoreRaycastLayer = 2;
    static constexpr int DefaultRaycastLayers = ~(1 << IgnoreRaycastLayer);
    static constexpr int AllLayers = ~0;

    explicit Physics(World& world);
    ~Physics() override;
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // ---- queries (a component reaches its own world's through physics()) ----
    bool raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                 float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    bool raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Mathf::Infinity,
                 int layerMask = DefaultRaycastLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    bool linecast(const Vector3& start, const Vector3& end, RaycastHit& hit,
                  int layerMask = DefaultRaycastLayers,
                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    bool sphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                    float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // A capsule whose two sphere centres are point1 and point2.
    bool capsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                     RaycastHit& hit, float maxDistance = Mathf::Infinity,
                     int layerMask = DefaultRaycastLayers,
                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every collider that overlaps the sphere, each once.
    std::vector<Collider*> overlapSphere(
        const Vector3& position, float radius, int layerMask = DefaultRaycastLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The two colliders pass through each other (and character moves ignore the pair) until undone.
    // Undone by itself when either collider is disabled.
    void ignoreCollision(Collider& a, Collider& b, bool ignore = true);
    bool ignoringCollision(const Collider& a, const Collider& b) const;
    // Moves every collider to its Transform now rather than at the next step.
    void syncTransforms();

    Vector3 gravity() const;
    void setGravity(const Vector3& g);
    // What QueryTriggerInteraction::UseGlobal means in this world.
    bool queriesHitTriggers = false;

    // Counts for tests and benchmarks.
    size_t colliderCount() const;
    size_t bodyCount() const;

    void fixedStep(float dt) override;

    physics::Engine& engine() { return *engine_; }

private:
    std::unique_ptr<physics::Engine> engine_;
};

}  // namespace sk
