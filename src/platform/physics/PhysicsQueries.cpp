// Ray, shape-cast and overlap queries on the Bullet world, and the sweeps the character controller
// moves with. Filtering happens per collider, so compound bodies are filtered child by child.
#include "platform/physics/PhysicsEngine.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/PhysicsConvert.h"

namespace sk::physics {

namespace {

// A cast that reports its first contact this close to its start began inside (or touching) what it hit.
constexpr float kStartFraction = 1e-5f;

// For a compound shape Bullet passes the child's index in m_triangleIndex. Without shape info, as
// for a plain convex shape, -1 goes to colliderOf.
int childIndexOf(const btCollisionWorld::LocalShapeInfo* info) {
    return info ? info->m_triangleIndex : -1;
}

// Keeps the nearest accepted hit of a ray. acceptForQuery is private to Engine, so raycast hands
// it in through accept, which must be set before the test because calling an empty std::function
// throws.
struct RayCallback : btCollisionWorld::RayResultCallback {
    const Engine& engine;
    const QueryFilter& filter;
    Vector3 origin;
    SweepHit best;
    std::function<bool(const Collider*, const QueryFilter&)> accept;

    RayCallback(const Engine& e, const QueryFilter& f, const Vector3& o) : engine(e), filter(f), origin(o) {}
    // Lets every proxy through in place of Bullet's group and mask test, because the children of
    // one body can differ in layer or trigger flag.
    bool needsCollision(btBroadphaseProxy*) const override { return true; }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        Collider* c = Engine::colliderOf(r.m_collisionObject, childIndexOf(r.m_localShapeInfo));
        // Returning the unchanged fraction leaves the ray at its present length, so a refused
        // collider does not hide what lies behind it. accept goes first because it also turns away
        // a null c, which the next check dereferences.
        if (!accept(c, filter) || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        if (c->containsPoint(origin)) return m_closestHitFraction;  // rays do not report what they start in
        m_closestHitFraction = r.m_hitFraction;
        // hasHit() tests this pointer, so raycast would report a miss if it stayed unset.
        m_collisionObject = r.m_collisionObject;
        // A normal in object space needs only the rotation; applying the full transform would add
        // the object's position to a direction.
        const btVector3 n = normalInWorldSpace
                                ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        best.fraction = r.m_hitFraction;
        best.normal = Vec3::Normalize(toSk(n));
        best.collider = c;
        return r.m_hitFraction;
    }
};

// Shared by sweep and sweepCharacter, which differ in their accept rule. The nearest hit that
// passes the rule ends up in best, and any tells whether there was one.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    std::function<bool(const btCollisionWorld::LocalConvexResult&, Collider*)> accept;
    SweepHit best;
    bool any = false;
    const btCollisionObject* skip = nullptr;  // the mover's own capsule: never worth a narrow phase

    bool needsCollision(btBroadphaseProxy* proxy) const override { return proxy->m_clientObject != skip; }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        Collider* c = Engine::colliderOf(r.m_hitCollisionObject, childIndexOf(r.m_localShapeInfo));
        if (!c) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // A normal shorter than 1e-6 has no usable direction, and normalizing it would divide by
        // almost nothing.
        if (n.length2() < 1e-12f) return m_closestHitFraction;
        n.normalize();
        // Writes the world-space unit normal back before accept runs, since sweepCharacter's rule
        // compares it with the direction of motion.
        const_cast<btCollisionWorld::LocalConvexResult&>(r).m_hitNormalLocal = n;
        if (!accept(r, c)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        any = true;
        best.fraction = r.m_hitFraction;
        best.normal = toSk(n);
        // Despite its name, Bullet gives this point in world space, so it needs no transform.
        best.point = toSk(r.m_hitPointLocal);
        best.collider = c;
        return r.m_hitFraction;
    }
};

// Collects what overlaps a probe object, with the push that would take the probe out of each.
struct ContactCallback : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self = nullptr;
    // Points closer than this are reported: 0 for overlaps only, more to see what is about to be touched.
    float within = 0;
    // Runs once per contact point, so the same collider can arrive several times.
    std::function<void(Collider*, float distance, const Vector3& normalTowardsSelf,
                       const Vector3& pointOnOther)>
        found;

    bool needsCollision(btBroadphaseProxy*) const override { return true; }
    btScalar addSingleResult(btManifoldPoint& p, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        if (p.getDistance() >= within) return 0;
        // Bullet may list the probe as either object of the pair. The side decides which child
        // index, which surface point and which sign of the normal belong to the other object.
        const bool selfFirst = w0->getCollisionObject() == self;
        const btCollisionObjectWrapper* other = selfFirst ? w1 : w0;
        if (other->getCollisionObject() == self) return 0;
        Collider* c = Engine::colliderOf(other->getCollisionObject(), selfFirst ? i1 : i0);
        if (!c) return 0;
        // The normal points from the second object towards the first.
        const Vector3 n = toSk(p.m_normalWorldOnB) * (selfFirst ? 1.0f : -1.0f);
        found(c, p.getDistance(), n, toSk(selfFirst ? p.getPositionWorldOnB() : p.getPositionWorldOnA()));
        return 0;
    }
};

// Keeps the capsule from being blocked or pushed by colliders on its own object or on children of
// it.
bool inHierarchyOf(const Collider& c, const CharacterController& cc) {
    return c.transform() == cc.transform() || c.transform()->IsChildOf(cc.transform());
}

}  // namespace

bool Engine::acceptForQuery(const Collider* c, const QueryFilter& filter) const {
    // The set lookup compares addresses only, so an unregistered pointer is refused before
    // anything is read through it.
    if (!c || !colliders_.count(const_cast<Collider*>(c))) return false;
    if (c->isTrigger && !filter.hitTriggers) return false;
    if (!filter.hitCharacters && c->entry_ && c->entry_->kind == Entry::Kind::Character) return false;
    const int layer = c->gameObject()->layer;
    // The range check comes before the shift, which is undefined for a negative count or one above
    // 31. Layer 3 gives bit 8: a mask of 8 accepts it, a mask of 7 does not.
    if (layer < 0 || layer > 31 || (filter.layerMask & (1 << layer)) == 0) return false;
    return !filter.exclude || c->attachedRigidbody() != filter.exclude;
}

// dir must have unit length and maxDistance must be finite for the results to agree. With
// maxDistance 10 and a hit at fraction 0.25, distance is 2.5 and the point lies 2.5 along dir. On
// a miss, out and distance stay untouched.
bool Engine::raycast(const Vector3& from, const Vector3& dir, float maxDistance, const QueryFilter& filter,
                     SweepHit& out, float& distance) {
    flushBodies();
    const Vector3 to = from + dir * maxDistance;
    RayCallback cb(*this, filter, from);
    cb.accept = [this](const Collider* c, const QueryFilter& f) { return acceptForQuery(c, f); };
    dynamics_->rayTest(toBt(from), toBt(to), cb);
    if (!cb.hasHit()) return false;
    out = cb.best;
    distance = cb.best.fraction * maxDistance;
    out.point = from + dir * distance;
    return true;
}

bool Engine::sweep(const btConvexShape& shape, const btTransform& from, const btTransform& to,
                   const QueryFilter& filter, SweepHit& out) {
    flushBodies();
    SweepCallback cb;
    const Vector3 start = toSk(from.getOrigin());
    // A refused hit does not shorten the cast, so colliders beyond it can still be found. Over a
    // 10 unit cast, kStartFraction drops contacts within the first 0.0001 units.
    cb.accept = [&](const btCollisionWorld::LocalConvexResult& r, Collider* c) {
        if (!acceptForQuery(c, filter)) return false;
        // A cast never reports a collider it starts inside.
        return r.m_hitFraction > kStartFraction && !c->containsPoint(start);
    };
    dynamics_->convexSweepTest(&shape, from, to, cb, 0);
    if (!cb.any) return false;
    out = cb.best;
    return true;
}

std::vector<Collider*> Engine::overlap(const btConvexShape& shape, const btTransform& at,
                                       const QueryFilter& filter) {
    flushBodies();
    // The probe is never added to the world; contactTest only needs its shape and pose.
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btConvexShape*>(&shape));
    probe.setWorldTransform(at);
    std::vector<Collider*> out;
    ContactCallback cb;
    cb.self = &probe;
    cb.found = [&](Collider* c, float, const Vector3&, const Vector3&) {
        // A pair can yield several contact points, so the search keeps each collider in the list
        // once.
        if (acceptForQuery(c, filter) && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    };
    dynamics_->contactTest(&probe, cb);
    return out;
}

// ---- the character controller's side ----

Entry* Engine::characterEntry(CharacterController& cc) {
    Entry* e = cc.entry_;
    if (!e || e->kind != Entry::Kind::Character) return nullptr;
    flushBodies();
    const Vector3 scale = cc.transform()->lossyScale();
    if (scale != cc.builtScale_ || !(cc.describe() == cc.built_)) {
        // The assignment frees the old shape while the collision object still points to it, so
        // setCollisionShape must follow at once.
        e->shape = makeShape(cc, scale);
        e->object->setCollisionShape(e->shape.get());
        cc.built_ = cc.describe();
        cc.builtScale_ = scale;
        // Infinity equals no real position, so a comparison with the last pose cannot mistake the
        // new shape for one already placed.
        e->lastPos = Vector3(Mathf::Infinity);
        e->rootCache = false;
    }
    return e;
}

// Sweeps the upright capsule with the shape it has now. Neither pending bodies nor a changed
// capsule are brought up to date here; characterEntry does both and has to run first.
bool Engine::sweepCharacter(CharacterController& cc, const Vector3& from, const Vector3& to, SweepHit& out) {
    Entry* e = cc.entry_;
    if (!e) return false;
    const Vector3 dir = Vec3::Normalize(to - from);
    if (dir == Vec3::zero) return false;
    SweepCallback cb;
    const btCollisionObject* self = e->object.get();
    cb.skip = self;
    cb.accept = [&](const btCollisionWorld::LocalConvexResult& r, Collider* c) {
        if (r.m_hitCollisionObject == self || c->isTrigger || !colliders_.count(c)) return false;
        if (auto* other = dynamic_cast<CharacterController*>(c); other && !other->detectCollisions)
            return false;
        // Only what stands against the motion blocks it; a surface slid along tangentially does not.
        if (Vec3::Dot(toSk(r.m_hitNormalLocal), dir) > -1e-4f) return false;
        if (ignored(cc, *c) || inHierarchyOf(*c, cc)) return false;
        return true;
    };
    auto* shape = static_cast<btConvexShape*>(e->shape.get());
    dynamics_->convexSweepTest(shape, btTransform(btQuaternion::getIdentity(), toBt(from)),
                               btTransform(btQuaternion::getIdentity(), toBt(to)), cb, 0);
    if (!cb.any) return false;
    out = cb.best;
    return true;
}

// Makes up to four rounds, each moving out of the deepest overlap only, so a corner is resolved
// one surface after another. A capsule 0.05 deep in a floor is pushed up 0.0501, and the next
// round finds nothing to push and stops.
Vector3 Engine::depenetration(CharacterController& cc, const Vector3& at, float nearDistance,
                              std::vector<NearContact>* near) {
    Entry* e = cc.entry_;
    if (!e) return Vector3(0);
    btCollisionObject* self = e->object.get();
    Vector3 push{0, 0, 0};
    for (int iteration = 0; iteration < 4; ++iteration) {
        // The Bullet object stays at the last pose tried, so the caller settles the final one with
        // placeCharacter.
        self->setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(at + push)));
        float deepest = 0;
        Vector3 normal{0, 0, 0};
        if (near) near->clear();
        ContactCallback cb;
        cb.self = self;
        cb.within = near ? nearDistance : 0;
        // Bullet drops points beyond its own threshold before the callback sees them, so it has to
        // match within for near surfaces to show up.
        cb.m_closestDistanceThreshold = cb.within;
        cb.found = [&](Collider* c, float distance, const Vector3& n, const Vector3& point) {
            if (c->isTrigger || !colliders_.count(c) || ignored(cc, *c) || inHierarchyOf(*c, cc)) return;
            if (auto* other = dynamic_cast<CharacterController*>(c); other && !other->detectCollisions)
                return;
            if (near) near->push_back({c, point, Vec3::Normalize(n), distance});
            // Overlap has a negative distance. A surface 0.02 away gives -0.02, which never
            // exceeds deepest, so it can be listed in near but does not push.
            if (-distance > deepest) {
                deepest = -distance;
                normal = n;
            }
        };
        dynamics_->contactTest(self, cb);
        if (deepest < 1e-4f) break;
        push += Vec3::Normalize(normal) * (deepest + 1e-4f);
    }
    return push;
}

void Engine::placeCharacter(CharacterController& cc, const Vector3& capsuleCenter) {
    Entry* e = cc.entry_;
    if (!e) return;
    e->object->setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(capsuleCenter)));
    // Bullet finds candidates by their stored bounds. Without this update, queries made before the
    // next step would look for the capsule at its old place.
    if (e->inWorld) dynamics_->updateSingleAabb(e->object.get());
    e->lastPos = capsuleCenter;
    e->lastRot = Quat::identity;
    e->rootCache = false;
}

}  // namespace sk::physics
