// The Bullet side of the physics layer: collision objects for colliders and bodies, their sync with
// Transforms, the step, contact bookkeeping for events, and the sweeps the character controller uses.
// Internal to src/platform/physics: the only header here that includes Bullet.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsTypes.h"

namespace sk {
class World;
class Rigidbody;
class CharacterController;
}  // namespace sk

namespace sk::physics {

// Broadphase groups. Static things never pair with static things, and the character capsule pairs only
// with what it can trigger or be hit by: its own moves resolve everything else with sweeps.
enum Group : int {
    GDynamic = 1,
    GStatic = 2,
    GKinematic = 4,
    GCharacter = 8,
    GTrigger = 16,      // a trigger on an object without a body
    GBodyTrigger = 32,  // a trigger that belongs to a body
    GAll = 63,
};

// One Bullet collision object: a collider standing alone, or a body with its colliders as compound children.
struct Entry {
    enum class Kind { Static, Trigger, Character, Body };
    Kind kind = Kind::Static;
    size_t index = 0;                           // in Engine::entries_
    std::unique_ptr<btCollisionObject> object;  // a btRigidBody for Kind::Body
    std::unique_ptr<btCollisionShape> shape;    // a standalone shape, or the body's compound
    std::vector<std::unique_ptr<btCollisionShape>> childShapes;
    std::unique_ptr<btCollisionShape> placeholder;  // a body without colliders
    std::unique_ptr<btMotionState> motion;          // kinematic bodies read their target from it
    std::vector<Collider*> colliders;               // standalone: one; body: the compound children in order
    Rigidbody* body = nullptr;
    bool inWorld = false;
    bool dirty = false;  // the body's compound must be rebuilt
    int group = 0;
    int mask = 0;
    // The pose last handed to Bullet (standalone and kinematic) or written to the Transform (dynamic).
    Vector3 lastPos{Mathf::Infinity, 0, 0};
    Quaternion lastRot{1, 0, 0, 0};
    Vector3 preVelocity{0, 0, 0};
    // The body's centre-of-mass offset (object space) its Bullet pose was built with.
    Vector3 builtCenterOfMass{0, 0, 0};
    // For a standalone collider on a root object: the local values last seen, so that an unmoved
    // static collider costs a few compares per step.
    bool rootCache = false;
    Vector3 cachedPos{0, 0, 0}, cachedScale{1, 1, 1}, cachedCenter{0, 0, 0};
    Quaternion cachedRot{1, 0, 0, 0};

    btRigidBody* rigid() const { return btRigidBody::upcast(object.get()); }
};

// A sweep result for the character controller.
struct SweepHit {
    float fraction = 1;
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 0, 0};
    Collider* collider = nullptr;
};

// A surface next to the character capsule (or into it, when distance is negative).
struct NearContact {
    Collider* collider = nullptr;
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 0, 0};  // towards the capsule
    float distance = 0;
};

struct QueryFilter {
    int layerMask = ~0;
    bool hitTriggers = false;
    const Rigidbody* exclude = nullptr;  // colliders of this body are passed through
    bool hitCharacters = true;           // false: character capsules are passed through
};

class Engine {
public:
    explicit Engine(World& world);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    World& world() { return world_; }
    btDiscreteDynamicsWorld& bullet() { return *dynamics_; }

    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void addBody(Rigidbody& rb);
    void removeBody(Rigidbody& rb);
    // Brings the Bullet body of rb up to date (after colliders came or went); null when not in the world.
    btRigidBody* bulletBody(const Rigidbody& rb);
    // Reapplies mass, damping, gravity, constraints and the kinematic flag.
    void applyBodySettings(Rigidbody& rb);

    void step(float dt);
    void syncTransforms();
    // Rebuilds bodies whose colliders came or went, so that hits name the right child collider.
    void flushBodies();
    void setGravity(const Vector3& g);

    // Queries. Rays and casts report the nearest accepted hit.
    bool raycast(const Vector3& from, const Vector3& dir, float maxDistance, const QueryFilter& filter,
                 SweepHit& out, float& distance);
    bool sweep(const btConvexShape& shape, const btTransform& from, const btTransform& to,
               const QueryFilter& filter, SweepHit& out);
    std::vector<Collider*> overlap(const btConvexShape& shape, const btTransform& at,
                                   const QueryFilter& filter);

    // Character controller support.
    Entry* characterEntry(CharacterController& cc);  // shape and pose refreshed
    bool sweepCharacter(CharacterController& cc, const Vector3& from, const Vector3& to, SweepHit& out);
    // The push that takes the capsule at `at` out of what it overlaps (zero when free). With `near`, also
    // lists the surfaces within nearDistance of the capsule where it ends up.
    Vector3 depenetration(CharacterController& cc, const Vector3& at, float nearDistance = 0,
                          std::vector<NearContact>* near = nullptr);
    void placeCharacter(CharacterController& cc, const Vector3& capsuleCenter);

    void ignore(Collider& a, Collider& b, bool on);
    bool ignored(const Collider& a, const Collider& b) const;

    size_t colliderCount() const { return colliders_.size(); }
    size_t bodyCount() const;

    // The collider a Bullet hit refers to: the standalone one, or the compound child at childIndex.
    static Collider* colliderOf(const btCollisionObject* object, int childIndex);

private:
    struct PairKey {
        const void* a;
        const void* b;
        bool operator<(const PairKey& o) const { return a != o.a ? a < o.a : b < o.b; }
    };
    // Pairs remember when they began, so that callbacks go out in the same order on every run.
    struct TriggerPair {
        Ref<Collider> a, b;
        uint64_t order = 0;
    };
    struct ContactPair {
        Ref<Collider> a, b;  // the colliders of the first contact
        Entry* ea = nullptr;
        Entry* eb = nullptr;
        uint64_t order = 0;
    };

    Entry& newEntry();
    void deleteEntry(Entry& e);
    void addToWorld(Entry& e);
    void removeFromWorld(Entry& e);
    void makeStandalone(Collider& c);
    void attach(Collider& c, Entry& bodyEntry);
    void detach(Collider& c);
    Rigidbody* ownerBody(const Collider& c) const;
    void rebuildBody(Entry& e);
    void configureBody(Entry& e);
    std::unique_ptr<btCollisionShape> makeShape(const Collider& c, const Vector3& scale) const;
    bool shapeChanged(const Collider& c) const;
    // Returns false when the collider's trigger flag flipped and it must be rebuilt.
    bool syncEntry(Entry& e);
    void writeBack();
    void collectAndDeliverEvents();
    void forgetCollider(const Collider* c);
    void forgetEntry(const Entry* e);
    // Mirrors the ignored collider pairs onto Bullet's object pairs (leaving out an object about to go).
    void syncIgnores(const btCollisionObject* dying = nullptr);
    bool acceptForQuery(const Collider* c, const QueryFilter& filter) const;
    Vector3 velocityOf(const Entry* e) const;

    World& world_;
    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamics_;

    std::vector<std::unique_ptr<Entry>> entries_;
    std::set<Collider*> colliders_;
    std::map<const Rigidbody*, Entry*> bodies_;
    std::vector<Entry*> bodyOrder_;  // the same bodies in the order they joined
    std::set<std::pair<const Collider*, const Collider*>> ignored_;
    std::set<std::pair<btCollisionObject*, btCollisionObject*>> appliedIgnores_;
    std::map<PairKey, TriggerPair> triggerPairs_;
    std::map<PairKey, ContactPair> contactPairs_;
    uint64_t nextPairOrder_ = 0;
    bool anyDirty_ = false;  // some body waits for its compound to be rebuilt
    bool stepping_ = false;  // inside Bullet's step (vehicle actions may cast rays then)
};

}  // namespace sk::physics
