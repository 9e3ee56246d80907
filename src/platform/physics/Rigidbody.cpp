// Rigidbody settings, velocities and forces, handed to its Bullet body.
#include "platform/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsConvert.h"
#include "platform/physics/PhysicsEngine.h"

namespace sk {

using physics::toBt;
using physics::toSk;

namespace {
// Looks the Bullet body up afresh on each call instead of caching it. Null means there is no
// object, no Physics system or no body for this component, and callers must handle that.
btRigidBody* bodyOf(const Rigidbody& rb) {
    if (!rb.gameObject()) return nullptr;
    Physics* p = rb.world().findSystem<Physics>();
    return p ? p->engine().bulletBody(rb) : nullptr;
}

}  // namespace

// Copies the settings only. The pending velocities and entry_ keep their defaults, so a copy
// starts at rest and does not share the original's engine entry.
Rigidbody::Rigidbody(const Rigidbody& o)
    : Component(o),
      mass_(o.mass_),
      drag_(o.drag_),
      angularDrag_(o.angularDrag_),
      useGravity_(o.useGravity_),
      kinematic_(o.kinematic_),
      constraints_(o.constraints_),
      neverSleep_(o.neverSleep_),
      centerOfMass_(o.centerOfMass_) {}

Rigidbody::~Rigidbody() = default;

void Rigidbody::OnEnable() {
    world().system<Physics>().engine().addBody(*this);
}

void Rigidbody::OnDisable() {
    // Uses findSystem, so disabling does nothing more when the world has no Physics system.
    if (Physics* p = world().findSystem<Physics>()) p->engine().removeBody(*this);
}

void Rigidbody::applySettings() {
    // Without an engine entry there is nothing to update; the setters have already stored the
    // value in its field.
    if (!entry_) return;
    if (Physics* p = world().findSystem<Physics>()) p->engine().applyBodySettings(*this);
}

void Rigidbody::setMass(float m) {
    // The negated test also turns away NaN, which a plain m <= 0 would let through. A refused mass
    // leaves the old one in place.
    if (!(m > 0) || !std::isfinite(m) || m == mass_) return;
    mass_ = m;
    applySettings();
}

void Rigidbody::setDrag(float d) {
    // The comparison uses the clamped value, so setting -1 when the drag is already 0 counts as no
    // change.
    if (!std::isfinite(d) || std::max(0.0f, d) == drag_) return;
    drag_ = std::max(0.0f, d);
    applySettings();
}

void Rigidbody::setAngularDrag(float d) {
    if (!std::isfinite(d) || std::max(0.0f, d) == angularDrag_) return;
    angularDrag_ = std::max(0.0f, d);
    applySettings();
}

void Rigidbody::setUseGravity(bool on) {
    if (useGravity_ == on) return;
    useGravity_ = on;
    applySettings();
}

void Rigidbody::setKinematic(bool on) {
    if (kinematic_ == on) return;
    kinematic_ = on;
    applySettings();
}

void Rigidbody::setNeverSleep(bool on) {
    if (neverSleep_ == on) return;
    neverSleep_ = on;
    applySettings();
}

void Rigidbody::setConstraints(RigidbodyConstraints c) {
    // Bits outside FreezeAll (126) are dropped before the comparison: 3 becomes 2, which is
    // FreezePositionX alone.
    const auto wanted = static_cast<RigidbodyConstraints>(static_cast<int>(c) &
                                                          static_cast<int>(RigidbodyConstraints::FreezeAll));
    if (wanted == constraints_) return;
    constraints_ = wanted;
    applySettings();
}

void Rigidbody::setFreezeRotation(bool on) {
    int c = static_cast<int>(constraints_);
    const int rot = static_cast<int>(RigidbodyConstraints::FreezeRotation);
    // Position flags survive both ways: 2 becomes 114 when turned on, and 114 becomes 2 when
    // turned off. Turning it off also clears rotation axes that were frozen one by one.
    setConstraints(static_cast<RigidbodyConstraints>(on ? (c | rot) : (c & ~rot)));
}

Vector3 Rigidbody::velocity() const {
    if (btRigidBody* b = bodyOf(*this)) return toSk(b->getLinearVelocity());
    return pendingVelocity_;
}

void Rigidbody::setVelocity(const Vector3& v) {
    // A kinematic body refuses the velocity even before it has a Bullet body, so nothing is left
    // pending for it.
    if (!finite(v) || kinematic_) return;
    if (btRigidBody* b = bodyOf(*this)) {
        // Bullet's factors only scale forces and impulses; a frozen axis must refuse a set velocity too.
        b->setLinearVelocity(toBt(v) * b->getLinearFactor());
        // Setting a velocity does not wake a sleeping Bullet body by itself, so without this the
        // body would stay where it is.
        b->activate(true);
    } else {
        pendingVelocity_ = v;
    }
}

Vector3 Rigidbody::angularVelocity() const {
    if (btRigidBody* b = bodyOf(*this)) return toSk(b->getAngularVelocity());
    return pendingAngular_;
}

void Rigidbody::setAngularVelocity(const Vector3& w) {
    if (!finite(w) || kinematic_) return;
    if (btRigidBody* b = bodyOf(*this)) {
        b->setAngularVelocity(toBt(w) * b->getAngularFactor());
        b->activate(true);
    } else {
        pendingAngular_ = w;
    }
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    btRigidBody* b = bodyOf(*this);
    // With no body the force is dropped, not kept for later as a velocity is. A zero force returns
    // before activate, so calling this every frame with zero does not keep a body awake.
    if (!b || kinematic_ || !finite(force) || force == Vec3::zero) return;
    b->activate(true);
    const btVector3 f = toBt(force);
    switch (mode) {
        case ForceMode::Force:
            b->applyCentralForce(f);
            break;
        case ForceMode::Acceleration:
            // Bullet divides by the mass when it integrates, so multiplying here cancels it: (10,
            // 0, 0) on a mass of 2 goes in as 20 and accelerates the body by 10, where Force would
            // give 5.
            b->applyCentralForce(f * mass_);
            break;
        case ForceMode::Impulse:
            b->applyCentralImpulse(f);
            break;
        case ForceMode::VelocityChange:
            // Writes the velocity directly, so the linear factor that keeps frozen axes still has
            // to be applied by hand.
            b->setLinearVelocity(b->getLinearVelocity() + f * b->getLinearFactor());
            break;
    }
}

void Rigidbody::AddRelativeForce(const Vector3& force, ForceMode mode) {
    // Only the rotation is applied, so the object's scale does not change the strength of the
    // force.
    AddForce(transform()->rotation() * force, mode);
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    btRigidBody* b = bodyOf(*this);
    if (!b || kinematic_ || !finite(torque) || torque == Vec3::zero) return;
    b->activate(true);
    const btVector3 t = toBt(torque);
    switch (mode) {
        case ForceMode::Force:
            b->applyTorque(t);
            break;
        case ForceMode::Acceleration: {
            // Bullet keeps the inverse inertia in world axes. Inverting it back gives the torque
            // that yields the wanted angular acceleration whatever the body's shape and mass, as
            // the mass factor does in AddForce.
            const btMatrix3x3 inertia = b->getInvInertiaTensorWorld().inverse();
            b->applyTorque(inertia * t);
            break;
        }
        case ForceMode::Impulse:
            b->applyTorqueImpulse(t);
            break;
        case ForceMode::VelocityChange:
            b->setAngularVelocity(b->getAngularVelocity() + t * b->getAngularFactor());
            break;
    }
}

void Rigidbody::AddRelativeTorque(const Vector3& torque, ForceMode mode) {
    AddTorque(transform()->rotation() * torque, mode);
}

Vector3 Rigidbody::GetPointVelocity(const Vector3& worldPoint) const {
    // Adds the spin's share, angular velocity × offset from the centre of mass: turning at 1 rad/s
    // about y, a point 2 units along x moves at (0, 0, -2) on top of the body's own velocity.
    return velocity() + Vec3::Cross(angularVelocity(), worldPoint - worldCenterOfMass());
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
    btRigidBody* b = bodyOf(*this);
    if (!b || kinematic_ || !finite(force) || !finite(position) || force == Vec3::zero) return;
    b->activate(true);
    const btVector3 f = toBt(force);
    // Bullet wants the lever arm from the centre of mass, which is the origin of its body
    // transform. A force through that point adds no spin.
    const btVector3 rel = toBt(position) - b->getWorldTransform().getOrigin();
    switch (mode) {
        case ForceMode::Force:
            b->applyForce(f, rel);
            break;
        case ForceMode::Acceleration:
            b->applyForce(f * mass_, rel);
            break;
        case ForceMode::Impulse:
            b->applyImpulse(f, rel);
            break;
        case ForceMode::VelocityChange:
            // The mass factor makes the linear velocity change by exactly the given vector on free
            // axes; the spin gained still depends on the inertia.
            b->applyImpulse(f * mass_, rel);
            break;
    }
}

void Rigidbody::AddExplosionForce(float force, const Vector3& position, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (!std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier) ||
        !finite(position))
        return;
    const Vector3 centre = worldCenterOfMass();
    const float distance = Vec3::Distance(centre, position);
    float falloff = 1;
    // A zero or negative radius skips both the cutoff and the falloff.
    if (radius > 0) {
        if (distance >= radius) return;
        // Falls linearly: force 100 with radius 10 at distance 4 leaves 60.
        falloff = 1 - distance / radius;
    }
    // Only the direction uses the lowered centre; the falloff above was measured from the real
    // position. A body 4 units to the side at the same height, with a modifier of 3, is pushed
    // along (0.8, 0.6): 0.8 sideways and 0.6 up.
    Vector3 dir = centre - (position - Vec3::up * upwardsModifier);
    dir = Vec3::Normalize(dir);
    // When the body's centre coincides with the lowered point there is no direction to push in, so
    // it goes straight up.
    if (dir == Vec3::zero) dir = Vec3::up;
    AddForce(dir * (force * falloff), mode);
}

void Rigidbody::MovePosition(const Vector3& p) {
    if (finite(p)) transform()->setPosition(p);
}

void Rigidbody::MoveRotation(const Quaternion& q) {
    if (std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z))
        transform()->setRotation(q);
}

void Rigidbody::setCenterOfMass(const Vector3& local) {
    if (!finite(local) || local == centerOfMass_) return;
    centerOfMass_ = local;
    applySettings();
}

Vector3 Rigidbody::worldCenterOfMass() const {
    if (btRigidBody* b = bodyOf(*this)) return toSk(b->getWorldTransform().getOrigin());
    return transform()->position() + transform()->rotation() * centerOfMass_;
}

Vector3 Rigidbody::position() const {
    if (btRigidBody* b = bodyOf(*this)) {
        const btTransform& pose = b->getWorldTransform();
        // The Bullet origin sits at the centre of mass, so the turned local offset is taken off to
        // get the object's own position: unrotated, origin (0, 5, 0) with offset (0, 1, 0) gives
        // (0, 4, 0).
        return toSk(pose.getOrigin()) - toSk(pose.getRotation()) * centerOfMass_;
    }
    return transform()->position();
}

Quaternion Rigidbody::rotation() const {
    if (btRigidBody* b = bodyOf(*this)) return toSk(b->getWorldTransform().getRotation());
    return transform()->rotation();
}

bool Rigidbody::IsSleeping() const {
    btRigidBody* b = bodyOf(*this);
    return b && b->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::Sleep() {
    // The neverSleep_ test also protects the velocities: without it such a body would be stopped
    // dead by the lines below.
    if (btRigidBody* b = bodyOf(*this); b && !kinematic_ && !neverSleep_) {
        // Velocities are cleared so that a later wake-up does not resume the old motion.
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        b->setActivationState(ISLAND_SLEEPING);
    }
}

void Rigidbody::WakeUp() {
    if (btRigidBody* b = bodyOf(*this)) b->activate(true);
}

void Rigidbody::Deserialize(Fields& f) {
    // Read into a local first, so an invalid mass reports an error and leaves mass_ as it was.
    float m = mass_;
    if (f.get("mass", m)) {
        if (m > 0 && std::isfinite(m))
            mass_ = m;
        else
            f.error("mass", "must be a positive number");
    }
    if (f.get("drag", drag_)) drag_ = std::max(0.0f, drag_);
    if (f.get("angularDrag", angularDrag_)) angularDrag_ = std::max(0.0f, angularDrag_);
    f.get("useGravity", useGravity_);
    if (f.get("centerOfMass", centerOfMass_) && !finite(centerOfMass_)) {
        f.error("centerOfMass", "must be finite");
        centerOfMass_ = Vector3(0);
    }
    f.get("isKinematic", kinematic_);
    f.get("neverSleep", neverSleep_);
    int c = static_cast<int>(constraints_);
    if (f.get("constraints", c)) {
        // Unknown bits are reported, yet the valid ones are still used: 130 gives an error and
        // keeps 2.
        if ((c & ~static_cast<int>(RigidbodyConstraints::FreezeAll)) != 0)
            f.error("constraints", "holds bits that are not freeze flags (2 to 64)");
        constraints_ =
            static_cast<RigidbodyConstraints>(c & static_cast<int>(RigidbodyConstraints::FreezeAll));
    }
    bool freeze = false;
    // Comes after constraints so that it adds to them instead of being overwritten. A false value
    // does not clear rotation flags set there.
    if (f.get("freezeRotation", freeze) && freeze)
        constraints_ = constraints_ | RigidbodyConstraints::FreezeRotation;
}

}  // namespace sk
