// The Physics world system: the fixed-step hook and the query front-end over the Bullet engine.
#include "platform/physics/Physics.h"

#include <cmath>

#include "platform/core/World.h"
#include "platform/physics/PhysicsConvert.h"
#include "platform/physics/PhysicsEngine.h"

namespace sk {

using physics::toBt;

namespace {
// "Unlimited" queries reach this far; further would cost precision in Bullet's single floats.
constexpr float kFar = 10000;

// Turns a caller's distance into a cast length: infinity becomes kFar, NaN becomes 0. Zero and
// negative values pass through, and the casts refuse them with their len > 0 test.
float reach(float maxDistance) {
    if (std::isnan(maxDistance)) return 0;
    return std::min(maxDistance, kFar);
}
}  // namespace

Physics::Physics(World& world) : engine_(std::make_unique<physics::Engine>(world)) {}

// Defined where Engine is a complete type; the header only declares it, and unique_ptr needs the
// whole type to delete it.
Physics::~Physics() = default;

Physics& Component::physics() const {
    return world().system<Physics>();
}

void Physics::fixedStep(float dt) {
    engine_->step(dt);
}

size_t Physics::colliderCount() const {
    return engine_->colliderCount();
}
size_t Physics::bodyCount() const {
    return engine_->bodyCount();
}

Vector3 Physics::gravity() const {
    return physics::toSk(engine_->bullet().getGravity());
}
void Physics::setGravity(const Vector3& g) {
    // A NaN or infinite gravity is dropped and the old one stays, since one step with it would
    // spoil the velocities of falling bodies.
    if (finite(g)) engine_->setGravity(g);
}

void Physics::syncTransforms() {
    engine_->syncTransforms();
}

static physics::QueryFilter filterFor(const Physics& p, int layerMask, QueryTriggerInteraction triggers) {
    physics::QueryFilter f;
    f.layerMask = layerMask;
    // An explicit Collide wins over the world's setting; UseGlobal follows queriesHitTriggers, and
    // anything else leaves triggers out.
    f.hitTriggers = triggers == QueryTriggerInteraction::Collide ||
                    (triggers == QueryTriggerInteraction::UseGlobal && p.queriesHitTriggers);
    return f;
}

bool Physics::raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      int layerMask, QueryTriggerInteraction triggers) {
    const Vector3 dir = Vec3::Normalize(direction);
    const float len = reach(maxDistance);
    // A zero direction or length finds nothing; hit is written only when the cast succeeds.
    if (!finite(origin) || dir == Vec3::zero || !(len > 0)) return false;
    physics::SweepHit h;
    float distance = 0;
    if (!engine_->raycast(origin, dir, len, filterFor(*this, layerMask, triggers), h, distance)) return false;
    hit.point = h.point;
    hit.normal = h.normal;
    hit.distance = distance;
    hit.collider = h.collider;
    return true;
}

bool Physics::sphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, int layerMask, QueryTriggerInteraction triggers) {
    const Vector3 dir = Vec3::Normalize(direction);
    const float len = reach(maxDistance);
    if (!finite(origin) || dir == Vec3::zero || !(len > 0) || !(radius > 0) || !std::isfinite(radius))
        return false;
    // A temporary shape that never joins the world; a sphere needs no rotation, so both ends use
    // identity.
    btSphereShape shape(radius);
    const btTransform from(btQuaternion::getIdentity(), toBt(origin));
    const btTransform to(btQuaternion::getIdentity(), toBt(origin + dir * len));
    physics::SweepHit h;
    if (!engine_->sweep(shape, from, to, filterFor(*this, layerMask, triggers), h)) return false;
    hit.point = h.point;
    hit.normal = h.normal;
    // The sweep runs exactly len along a unit direction, so the hit fraction times len is the
    // distance: 0.25 of a 20 unit cast is 5.
    hit.distance = h.fraction * len;
    hit.collider = h.collider;
    return true;
}

bool Physics::capsuleCast(const Vector3& point1, const Vector3& point2, float radius,
                          const Vector3& direction, RaycastHit& hit, float maxDistance, int layerMask,
                          QueryTriggerInteraction triggers) {
    const Vector3 dir = Vec3::Normalize(direction);
    const float len = reach(maxDistance);
    if (!finite(point1) || !finite(point2) || dir == Vec3::zero || !(len > 0) || !(radius > 0) ||
        !std::isfinite(radius))
        return false;
    const Vector3 axis = point2 - point1;
    const float segment = Vec3::Magnitude(axis);
    // Bullet's capsule height is the distance between the sphere centres, which is just the length
    // from point1 to point2; end to end it measures segment + 2 * radius.
    btCapsuleShape shape(radius, segment);
    // Bullet's plain capsule stands along y, so it is turned onto the axis. When both points
    // coincide there is no axis to divide out, and the capsule is a sphere that needs no turn.
    const Quaternion rot = segment > 1e-6f ? Quat::FromToRotation(Vec3::up, axis / segment) : Quat::identity;
    const Vector3 mid = (point1 + point2) * 0.5f;
    const btTransform from(toBt(rot), toBt(mid));
    // The rotation is the same at both ends, so the capsule slides without turning.
    const btTransform to(toBt(rot), toBt(mid + dir * len));
    physics::SweepHit h;
    if (!engine_->sweep(shape, from, to, filterFor(*this, layerMask, triggers), h)) return false;
    hit.point = h.point;
    hit.normal = h.normal;
    hit.distance = h.fraction * len;
    hit.collider = h.collider;
    return true;
}

bool Physics::raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    RaycastHit ignored;
    return raycast(origin, direction, ignored, maxDistance, layerMask, triggers);
}

bool Physics::linecast(const Vector3& start, const Vector3& end, RaycastHit& hit, int layerMask,
                       QueryTriggerInteraction triggers) {
    const float len = Vec3::Distance(start, end);
    // Equal or NaN ends give no line.
    if (!(len > 0)) return false;
    // raycast normalizes the difference itself and takes the length separately; it also caps that
    // length at kFar.
    return raycast(start, end - start, hit, len, layerMask, triggers);
}

std::vector<Collider*> Physics::overlapSphere(const Vector3& position, float radius, int layerMask,
                                              QueryTriggerInteraction triggers) {
    // A bad position or radius yields an empty list, the same answer as touching nothing.
    if (!finite(position) || !(radius > 0) || !std::isfinite(radius)) return {};
    btSphereShape shape(radius);
    return engine_->overlap(shape, btTransform(btQuaternion::getIdentity(), toBt(position)),
                            filterFor(*this, layerMask, triggers));
}

void Physics::ignoreCollision(Collider& a, Collider& b, bool ignore) {
    engine_->ignore(a, b, ignore);
}

bool Physics::ignoringCollision(const Collider& a, const Collider& b) const {
    return engine_->ignored(a, b);
}

}  // namespace sk
