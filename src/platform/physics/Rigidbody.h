// Rigidbody: makes its object (with the non-trigger colliders on it and its children) a simulated body.
// A dynamic body writes its pose back to the Transform after each physics step; a kinematic one is
// moved to its Transform before each step and pushes dynamic bodies it meets.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/physics/PhysicsTypes.h"

namespace sk {

namespace physics {
struct Entry;
class Engine;
}  // namespace physics

class Rigidbody : public Component {
    SK_COMPONENT(Rigidbody)
public:
    Rigidbody() = default;
    Rigidbody(const Rigidbody& o);
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void setMass(float m);
    // Linear slow-down per second (0: none).
    float drag() const { return drag_; }
    void setDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float d);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool on);
    bool isKinematic() const { return kinematic_; }
    void setKinematic(bool on);
    RigidbodyConstraints constraints() const { return constraints_; }
    void setConstraints(RigidbodyConstraints c);
    bool freezeRotation() const { return hasConstraint(constraints_, RigidbodyConstraints::FreezeRotation); }
    void setFreezeRotation(bool on);

    // Velocity in world units per second; frozen axes read and stay 0. Setting it on a kinematic body
    // does nothing.
    Vector3 velocity() const;
    void setVelocity(const Vector3& v);
    // Radians per second about each world axis.
    Vector3 angularVelocity() const;
    void setAngularVelocity(const Vector3& w);

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);
    // Pushes the body away from `position` with `force` × (1 − d / radius), d being the distance to the
    // body's centre (nothing beyond radius; full force everywhere when radius is 0). The push comes from
    // `upwardsModifier` below the explosion, so bodies are also lifted.
    void AddExplosionForce(float force, const Vector3& position, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);

    // Kinematic bodies: where the body goes at the next step (moves the Transform now).
    void MovePosition(const Vector3& p);
    void MoveRotation(const Quaternion& q);
    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 worldCenterOfMass() const { return position(); }
    // The velocity of a world point carried by the body (its spin included).
    Vector3 GetPointVelocity(const Vector3& worldPoint) const;

    bool IsSleeping() const;
    // Puts a resting body to sleep (not one that never sleeps); any force, velocity change or move wakes it.
    void Sleep();
    void WakeUp();
    // A body that never sleeps stays simulated when it comes to rest (vehicles, whose wheels push it
    // from outside the solver). Kept through every other setting, being made kinematic and back included.
    bool neverSleep() const { return neverSleep_; }
    void setNeverSleep(bool on);

    void Deserialize(Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class physics::Engine;
    void applySettings();

    float mass_ = 1;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool kinematic_ = false;
    RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
    bool neverSleep_ = false;
    // Velocity given before the body joined the world, handed over when it does.
    Vector3 pendingVelocity_{0, 0, 0};
    Vector3 pendingAngular_{0, 0, 0};
    physics::Entry* entry_ = nullptr;
};

}  // namespace sk
