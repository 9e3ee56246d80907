// The Bullet world behind Physics: building collision objects for colliders and bodies, keeping them
// where their Transforms are, stepping, and turning contact manifolds into trigger and collision events.
#include "platform/physics/PhysicsEngine.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsConvert.h"
#include "platform/physics/Rigidbody.h"

namespace sk::physics {

namespace {

// Contact points closer than this count as touching for collision events (Bullet keeps points a little
// apart as well); triggers need a real overlap.
constexpr float kTouching = 0.01f;

// A kinematic body reads the pose it should reach from here when Bullet steps.
class KinematicState : public btMotionState {
public:
    // The pose of the centre of mass that syncEntry stores; the body gets there during the next
    // step, and Bullet derives its velocity from the distance covered, which is how it pushes what
    // it meets.
    btTransform target = btTransform::getIdentity();
    void getWorldTransform(btTransform& t) const override { t = target; }
    void setWorldTransform(const btTransform&) override {}
};

template <class T>
std::pair<T*, T*> orderedPair(T* a, T* b) {
    // std::less orders unrelated pointers reliably, so (a, b) and (b, a) give the same key.
    return std::less<T*>()(a, b) ? std::pair<T*, T*>(a, b) : std::pair<T*, T*>(b, a);
}

bool isCharacter(const Collider& c) {
    return dynamic_cast<const CharacterController*>(&c) != nullptr;
}

// Where Bullet places a standalone collider: the object's pose with its centre applied. Character
// capsules stay upright whatever the object's rotation.
// A pose Bullet can take: a Transform with NaN or infinite values (a corrupt replicated position, say)
// would poison the broadphase, so such a pose is refused and the caller keeps the last good one.
bool usable(const Vector3& pos, const Quaternion& rot, const Vector3& scale) {
    // At 1e7 a single float steps in whole units, so larger positions are turned away as well.
    return finite(pos) && finite(rot) && finite(scale) && std::abs(pos.x) < 1e7f && std::abs(pos.y) < 1e7f &&
           std::abs(pos.z) < 1e7f;
}

// Returns false (leaving a safe pose at the origin) when the Transform's values are unusable.
bool colliderPose(const Collider& c, Vector3& pos, Quaternion& rot, Vector3& scale, bool upright) {
    const Transform* t = c.transform();
    scale = t->lossyScale();
    rot = t->rotation();
    // The centre offset is turned by the object's real rotation before upright clears it, so a
    // character's centre follows the object while its capsule stands straight.
    pos = t->position() + rot * (c.center * scale);
    if (upright) rot = Quat::identity;
    if (usable(pos, rot, scale)) return true;
    // All three outputs are replaced together, so callers that build a shape without looking at
    // the result still get finite values.
    pos = Vector3(0);
    rot = Quat::identity;
    scale = Vector3(1);
    return false;
}

bool dynamicBody(const Entry* e) {
    if (!e || e->kind != Entry::Kind::Body) return false;
    const btRigidBody* b = e->rigid();
    return b && !b->isStaticOrKinematicObject();
}

void deliverTo(GameObject* go, const std::function<void(Component&)>& fn) {
    if (!go || go->destroying() || !go->activeInHierarchy()) return;
    // Walks by index and reads the size each time, since a callback may add components and make
    // the list move in memory. It stops once a callback destroys or deactivates the object.
    for (size_t i = 0; i < go->components().size(); ++i) {
        Component* c = go->components()[i].get();
        if (c->isActiveAndEnabled()) fn(*c);
        if (go->destroying() || !go->activeInHierarchy()) return;
    }
}

// The components of the collider's object, and of its body's object when that is another one.
void deliverAround(Collider* self, const std::function<void(Component&)>& fn) {
    GameObject* go = self->gameObject();
    // The body is looked up before the first callback, so one that changes parents does not change
    // who hears this event. A collider on the body's own object is told once.
    Rigidbody* rb = self->attachedRigidbody();
    GameObject* bodyObject = rb ? rb->gameObject() : nullptr;
    deliverTo(go, fn);
    if (bodyObject && bodyObject != go) deliverTo(bodyObject, fn);
}

}  // namespace

Engine::Engine(World& world) : world_(world) {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamics_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                          config_.get());
    dynamics_->setGravity(btVector3(0, -9.81f, 0));
    // Static colliders are re-boxed by hand when they move; re-boxing all of them every step is waste.
    dynamics_->setForceUpdateAllAabbs(false);
}

Engine::~Engine() {
    for (auto& e : entries_) {
        // Bullet objects leave the world before they are freed, and the back pointers are cleared
        // for components that outlive the engine.
        removeFromWorld(*e);
        for (Collider* c : e->colliders) {
            c->entry_ = nullptr;
            c->child_ = -1;
        }
        if (e->body) e->body->entry_ = nullptr;
    }
    entries_.clear();
    // The world goes first, while the solver, broadphase and dispatcher it points to are still
    // there.
    dynamics_.reset();
}

size_t Engine::bodyCount() const {
    return bodies_.size();
}

// Maps a Bullet contact back to a collider. For a body, childIndex is the shape's place in the
// compound, which rebuildBody keeps equal to the place in colliders; without a valid index only a
// body with a single collider has a clear answer, otherwise null comes back.
Collider* Engine::colliderOf(const btCollisionObject* object, int childIndex) {
    if (!object) return nullptr;
    auto* e = static_cast<Entry*>(object->getUserPointer());
    if (!e || e->colliders.empty()) return nullptr;
    if (e->kind != Entry::Kind::Body) return e->colliders.front();
    if (childIndex >= 0 && childIndex < static_cast<int>(e->colliders.size()))
        return e->colliders[childIndex];
    return e->colliders.size() == 1 ? e->colliders.front() : nullptr;
}

// ---- entries ----

Entry& Engine::newEntry() {
    // Entries live on the heap because Bullet user pointers, colliders and pair keys hold their
    // addresses, which must not change when entries_ grows. index lets deleteEntry find the slot
    // without a search.
    auto e = std::make_unique<Entry>();
    e->index = entries_.size();
    entries_.push_back(std::move(e));
    return *entries_.back();
}

void Engine::deleteEntry(Entry& e) {
    // Order matters: ignores that name the dying object are lifted while its pointer is still
    // valid, then remembered pairs go, since a later entry could get the same address, and then it
    // leaves the world.
    syncIgnores(e.object.get());
    forgetEntry(&e);
    removeFromWorld(e);
    const size_t i = e.index;
    // The last entry fills the gap: deleting index 1 of 5 moves entry 4 to slot 1 and corrects its
    // index. e is gone after pop_back.
    if (i + 1 != entries_.size()) {
        std::swap(entries_[i], entries_.back());
        entries_[i]->index = i;
    }
    entries_.pop_back();
}

void Engine::addToWorld(Entry& e) {
    // Bullet takes group and mask only at this moment, so after changing them an object must leave
    // and join again. The inWorld flag turns repeated calls into no-ops.
    if (e.inWorld || !e.object) return;
    if (e.kind == Entry::Kind::Body)
        dynamics_->addRigidBody(e.rigid(), e.group, e.mask);
    else
        dynamics_->addCollisionObject(e.object.get(), e.group, e.mask);
    e.inWorld = true;
}

void Engine::removeFromWorld(Entry& e) {
    if (!e.inWorld) return;
    if (e.kind == Entry::Kind::Body)
        dynamics_->removeRigidBody(e.rigid());
    else
        dynamics_->removeCollisionObject(e.object.get());
    e.inWorld = false;
}

std::unique_ptr<btCollisionShape> Engine::makeShape(const Collider& c, const Vector3& scale) const {
    const Collider::ShapeDesc d = c.describe();
    const Vector3 s = glm::abs(scale);
    std::unique_ptr<btCollisionShape> shape;
    switch (d.kind) {
        case Collider::ShapeKind::Box: {
            // Mirrored scales lose their sign above, and a flat box keeps a half size of at least
            // 0.001, so no axis has zero thickness.
            const Vector3 he = glm::max(d.halfExtents * s, Vector3(1e-3f));
            auto box = std::make_unique<btBoxShape>(toBt(he));
            // Bullet rounds box corners by the margin; keep it small against the box itself.
            box->setMargin(std::min(0.04f, 0.1f * std::min(he.x, std::min(he.y, he.z))));
            shape = std::move(box);
            break;
        }
        case Collider::ShapeKind::Sphere:
            shape = std::make_unique<btSphereShape>(
                std::max(1e-3f, d.radius * std::max(s.x, std::max(s.y, s.z))));
            break;
        case Collider::ShapeKind::Capsule: {
            const int axis = std::clamp(d.direction, 0, 2);
            const float radial = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
            const float r = std::max(1e-3f, d.radius * radial);
            // Bullet wants the distance between the cap centres: height 2 and radius 0.5 give 1. A
            // capsule wider than tall gives 0 and becomes a sphere.
            const float h = std::max(0.0f, d.height * s[axis] - 2 * r);
            if (axis == 0)
                shape = std::make_unique<btCapsuleShapeX>(r, h);
            else if (axis == 2)
                shape = std::make_unique<btCapsuleShapeZ>(r, h);
            else
                shape = std::make_unique<btCapsuleShape>(r, h);
            break;
        }
    }
    shape->setUserPointer(const_cast<Collider*>(&c));
    return shape;
}

bool Engine::shapeChanged(const Collider& c) const {
    return c.isTrigger != c.builtTrigger_ || !(c.describe() == c.built_) ||
           c.transform()->lossyScale() != c.builtScale_;
}

// Like attachedRigidbody, but goes by the bodies registered here instead of their enabled state.
// removeBody relies on this: once it has erased a body, the search passes on to the next one
// above.
Rigidbody* Engine::ownerBody(const Collider& c) const {
    for (const GameObject* g = c.gameObject(); g; g = g->parentObject())
        for (Rigidbody* rb : g->GetComponents<Rigidbody>())
            if (bodies_.count(rb)) return rb;
    return nullptr;
}

void Engine::addCollider(Collider& c) {
    if (!colliders_.insert(&c).second) return;
    // Triggers and characters get their own Bullet object even under a body; only solid colliders
    // join the body's compound.
    Rigidbody* rb = (c.isTrigger || isCharacter(c)) ? nullptr : ownerBody(c);
    if (rb)
        attach(c, *bodies_.at(rb));
    else
        makeStandalone(c);
}

void Engine::removeCollider(Collider& c) {
    if (!colliders_.count(&c)) return;
    // Ignored pairs and trigger pairs are dropped before the collider goes, as both are keyed by
    // its address. The trigger pairs vanish without an exit callback.
    std::erase_if(ignored_, [&](const auto& p) { return p.first == &c || p.second == &c; });
    forgetCollider(&c);
    detach(c);
    colliders_.erase(&c);
    syncIgnores();
}

void Engine::makeStandalone(Collider& c) {
    Entry& e = newEntry();
    const bool character = isCharacter(c);
    // A trigger under a body moves with it, so it is kinematic and also meets static colliders; a
    // fixed trigger is not paired with those.
    const bool bodyTrigger = c.isTrigger && ownerBody(c) != nullptr;
    e.kind = character ? Entry::Kind::Character : c.isTrigger ? Entry::Kind::Trigger : Entry::Kind::Static;
    e.colliders = {&c};
    c.entry_ = &e;
    c.child_ = -1;

    Vector3 pos, scale;
    Quaternion rot;
    // An unusable Transform places the collider at the origin for now; syncEntry moves it once the
    // values are good.
    colliderPose(c, pos, rot, scale, character);
    e.shape = makeShape(c, scale);
    c.built_ = c.describe();
    c.builtScale_ = scale;
    c.builtTrigger_ = c.isTrigger;

    e.object = std::make_unique<btCollisionObject>();
    e.object->setCollisionShape(e.shape.get());
    e.object->setUserPointer(&e);
    e.object->setWorldTransform(btTransform(toBt(rot), toBt(pos)));
    e.lastPos = pos;
    e.lastRot = rot;
    switch (e.kind) {
        case Entry::Kind::Static:
            e.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            // Asleep, so that bodies resting on it may sleep too.
            e.object->setActivationState(ISLAND_SLEEPING);
            // Bullet pairs two objects only when each one's mask holds the other's group. Static
            // colliders name neither GCharacter nor GKinematic, so such pairs never reach the
            // dispatcher.
            e.group = GStatic;
            e.mask = GDynamic | GBodyTrigger;
            break;
        case Entry::Kind::Trigger:
            e.object->setCollisionFlags(
                btCollisionObject::CF_NO_CONTACT_RESPONSE |
                (bodyTrigger ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT));
            // Kept awake, because Bullet skips a pair in which both sides sleep, and a body asleep
            // inside the trigger still has to be tested.
            e.object->setActivationState(DISABLE_DEACTIVATION);
            e.group = bodyTrigger ? GBodyTrigger : GTrigger;
            e.mask = bodyTrigger ? GAll : (GDynamic | GKinematic | GCharacter | GBodyTrigger);
            break;
        case Entry::Kind::Character:
            e.object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
            e.object->setActivationState(DISABLE_DEACTIVATION);
            e.group = GCharacter;
            e.mask = GDynamic | GTrigger | GBodyTrigger;
            break;
        case Entry::Kind::Body:
            break;
    }
    // Without this a trigger would report the very body it hangs on.
    if (bodyTrigger)
        if (Rigidbody* rb = ownerBody(c))
            e.object->setIgnoreCollisionCheck(bodies_.at(rb)->object.get(), true);
    addToWorld(e);
    // Ignores are set on Bullet objects, and this one is new, so the collider's pairs are applied
    // again.
    if (!ignored_.empty()) syncIgnores();
}

void Engine::attach(Collider& c, Entry& bodyEntry) {
    c.entry_ = &bodyEntry;
    c.child_ = -1;
    bodyEntry.colliders.push_back(&c);
    bodyEntry.dirty = anyDirty_ = true;
    if (!ignored_.empty()) syncIgnores();
}

void Engine::detach(Collider& c) {
    Entry* e = c.entry_;
    if (!e) return;
    if (e->kind == Entry::Kind::Body) {
        std::erase(e->colliders, &c);
        e->dirty = anyDirty_ = true;
        c.entry_ = nullptr;
        c.child_ = -1;
        if (!ignored_.empty()) syncIgnores();
        return;
    }
    if (e->kind == Entry::Kind::Trigger && e->object) {
        // A trigger under a body was told to ignore that body; the body object may outlive it.
        for (auto& [rb, be] : bodies_)
            if (be->object) be->object->setIgnoreCollisionCheck(e->object.get(), false);
    }
    c.entry_ = nullptr;
    c.child_ = -1;
    e->colliders.clear();
    deleteEntry(*e);
}

void Engine::addBody(Rigidbody& rb) {
    if (bodies_.count(&rb)) return;
    Entry& e = newEntry();
    e.kind = Entry::Kind::Body;
    e.body = &rb;
    rb.entry_ = &e;
    // Registered before the search below, as ownerBody only finds bodies in this map.
    bodies_[&rb] = &e;
    bodyOrder_.push_back(&e);
    e.shape = std::make_unique<btCompoundShape>();
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, e.shape.get(), btVector3(0, 0, 0));
    e.object = std::make_unique<btRigidBody>(info);
    e.object->setUserPointer(&e);
    e.dirty = anyDirty_ = true;
    // Colliders of this object and its children that have no nearer body now belong to this one;
    // triggers among them are rebuilt so that they move with it.
    std::vector<Collider*> rehome;
    for (Collider* c : rb.gameObject()->GetComponentsInChildren<Collider>(true))
        if (colliders_.count(c) && ownerBody(*c) == &rb) rehome.push_back(c);
    for (Collider* c : rehome) {
        detach(*c);
        if (c->isTrigger || isCharacter(*c))
            makeStandalone(*c);
        else
            attach(*c, e);
    }
    rebuildBody(e);
}

void Engine::removeBody(Rigidbody& rb) {
    auto it = bodies_.find(&rb);
    if (it == bodies_.end()) return;
    Entry& e = *it->second;
    if (btRigidBody* b = e.rigid()) {
        // Saved so that a body added again picks its motion up: rebuildBody reads these on the
        // first build.
        rb.pendingVelocity_ = toSk(b->getLinearVelocity());
        rb.pendingAngular_ = toSk(b->getAngularVelocity());
    }
    bodies_.erase(it);
    std::erase(bodyOrder_, &e);
    std::vector<Collider*> rehome = e.colliders;
    for (Collider* c : rb.gameObject()->GetComponentsInChildren<Collider>(true))
        if (colliders_.count(c) && c->isTrigger && c->entry_ && c->entry_->kind == Entry::Kind::Trigger)
            rehome.push_back(c);
    for (Collider* c : rehome)
        detach(*c);
    e.colliders.clear();
    rb.entry_ = nullptr;
    deleteEntry(e);
    for (Collider* c : rehome) {
        // Taken out of the set first, or addCollider would treat it as already held. With the body
        // gone from bodies_ it joins the next body above or stands alone. ignored_ is not touched,
        // so ignored pairs last through the move.
        colliders_.erase(c);
        addCollider(*c);
    }
}

btRigidBody* Engine::bulletBody(const Rigidbody& rb) {
    auto it = bodies_.find(&rb);
    if (it == bodies_.end()) return nullptr;
    if (it->second->dirty) rebuildBody(*it->second);
    return it->second->rigid();
}

void Engine::rebuildBody(Entry& e) {
    btRigidBody* body = e.rigid();
    Rigidbody& rb = *e.body;
    // An entry that was never built still has an infinite lastPos. Its velocity comes from the
    // Rigidbody; later rebuilds carry over Bullet's own, read here before configureBody can zero
    // it.
    const bool fresh = !e.inWorld && e.lastPos.x == Mathf::Infinity;
    btVector3 linear = fresh ? toBt(rb.pendingVelocity_) : body->getLinearVelocity();
    btVector3 angular = fresh ? toBt(rb.pendingAngular_) : body->getAngularVelocity();
    removeFromWorld(e);

    const Transform* bt = rb.transform();
    const bool good = usable(bt->position(), bt->rotation(), Vector3(1));
    const Vector3 bpos = good ? bt->position() : Vector3(0);
    const Quaternion brot = good ? bt->rotation() : Quat::identity;
    // Bullet keeps a body at its centre of mass: the object's origin sits the offset away from it.
    const btTransform bodyPose(toBt(brot), toBt(bpos + brot * rb.centerOfMass_));
    const btTransform inverse = bodyPose.inverse();
    e.builtCenterOfMass = rb.centerOfMass_;

    auto compound = std::make_unique<btCompoundShape>();
    std::vector<std::unique_ptr<btCollisionShape>> children;
    for (size_t i = 0; i < e.colliders.size(); ++i) {
        Collider& c = *e.colliders[i];
        Vector3 pos, scale;
        Quaternion rot;
        colliderPose(c, pos, rot, scale, false);
        auto shape = makeShape(c, scale);
        compound->addChildShape(inverse * btTransform(toBt(rot), toBt(pos)), shape.get());
        c.child_ = static_cast<int>(i);
        c.built_ = c.describe();
        c.builtScale_ = scale;
        c.builtTrigger_ = c.isTrigger;
        children.push_back(std::move(shape));
    }
    // A body without colliders still needs a shape for its inertia; the small sphere touches
    // nothing since configureBody gives it group and mask 0.
    if (e.colliders.empty()) {
        if (!e.placeholder) e.placeholder = std::make_unique<btSphereShape>(0.05f);
        body->setCollisionShape(e.placeholder.get());
    } else {
        body->setCollisionShape(compound.get());
    }
    e.shape = std::move(compound);  // the old compound goes only after the body let go of it
    // The old children go last, since the old compound held raw pointers to them.
    e.childShapes = std::move(children);

    body->setWorldTransform(bodyPose);
    // Bullet measures a kinematic body's speed from this pose, so leaving the old one would look
    // like a sudden jump.
    body->setInterpolationWorldTransform(bodyPose);
    e.lastPos = bpos;
    e.lastRot = brot;
    // Needs the new shape for the inertia and the new pose for the kinematic target, and must run
    // before addToWorld, which uses the groups it picks.
    configureBody(e);
    if (!body->isStaticOrKinematicObject()) {
        body->setLinearVelocity(linear * body->getLinearFactor());
        body->setAngularVelocity(angular * body->getAngularFactor());
    }
    e.dirty = false;
    addToWorld(e);
}

void Engine::configureBody(Entry& e) {
    btRigidBody* b = e.rigid();
    // A dynamic body told straight through Bullet never to sleep (the vehicle controllers do) keeps that
    // through whatever is set next, being made kinematic and released included.
    if (!b->isKinematicObject() && b->getActivationState() == DISABLE_DEACTIVATION)
        e.body->neverSleep_ = true;
    const Rigidbody& rb = *e.body;
    const bool empty = e.colliders.empty();
    if (rb.kinematic_) {
        // Mass 0 also sets Bullet's static flag; the dynamic branch clears it again through
        // setMassProps with a mass above 0.
        b->setMassProps(0, btVector3(0, 0, 0));
        b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        if (!e.motion) e.motion = std::make_unique<KinematicState>();
        // Starts at the present pose, or the next step would carry the body to an old target.
        static_cast<KinematicState*>(e.motion.get())->target = b->getWorldTransform();
        b->setMotionState(e.motion.get());
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        b->forceActivationState(DISABLE_DEACTIVATION);
        e.group = empty ? 0 : GKinematic;
        e.mask = empty ? 0 : (GDynamic | GTrigger | GBodyTrigger);
    } else {
        b->setMotionState(nullptr);
        b->setCollisionFlags(b->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        // Bullet reads mass 0 as immovable, so a dynamic body keeps at least 0.0001.
        const float mass = std::max(rb.mass_, 1e-4f);
        btVector3 inertia(0, 0, 0);
        b->getCollisionShape()->calculateLocalInertia(mass, inertia);
        b->setMassProps(mass, inertia);
        // Forced, since setActivationState will not leave DISABLE_DEACTIVATION, the state a
        // kinematic body was in. A dynamic body is also woken by each pass through here.
        b->forceActivationState(rb.neverSleep_ ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        b->activate(true);
        e.group = empty ? 0 : GDynamic;
        e.mask = empty ? 0 : GAll;
    }
    // Bullet scales velocity by (1 - damping)^dt each step, so this damping gives exp(-drag * dt):
    // drag 1 becomes 0.632 and leaves about 37 percent of the speed after a second. Negative drag
    // counts as 0.
    auto damping = [](float drag) { return std::clamp(1.0f - std::exp(-std::max(drag, 0.0f)), 0.0f, 1.0f); };
    b->setDamping(damping(rb.drag_), damping(rb.angularDrag_));
    if (rb.useGravity_) {
        b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        b->setGravity(dynamics_->getGravity());
    } else {
        // The flag keeps Bullet from putting the world's gravity back when the body is added
        // again.
        b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b->setGravity(btVector3(0, 0, 0));
    }
    const auto c = rb.constraints_;
    auto free = [&](RigidbodyConstraints f) { return hasConstraint(c, f) ? 0.0f : 1.0f; };
    b->setLinearFactor(btVector3(free(RigidbodyConstraints::FreezePositionX),
                                 free(RigidbodyConstraints::FreezePositionY),
                                 free(RigidbodyConstraints::FreezePositionZ)));
    b->setAngularFactor(btVector3(free(RigidbodyConstraints::FreezeRotationX),
                                  free(RigidbodyConstraints::FreezeRotationY),
                                  free(RigidbodyConstraints::FreezeRotationZ)));
    // Takes away speed the body already had along an axis that has just been frozen.
    b->setLinearVelocity(b->getLinearVelocity() * b->getLinearFactor());
    b->setAngularVelocity(b->getAngularVelocity() * b->getAngularFactor());
    b->updateInertiaTensor();
}

void Engine::applyBodySettings(Rigidbody& rb) {
    auto it = bodies_.find(&rb);
    if (it == bodies_.end()) return;
    Entry& e = *it->second;
    if (e.dirty || e.builtCenterOfMass != rb.centerOfMass_) {
        rebuildBody(e);
        return;
    }
    // Only turning kinematic or dynamic changes the broadphase groups; anything else is set in place so
    // that the body keeps its contacts (vehicles set their constraints every frame).
    if (e.rigid()->isKinematicObject() != rb.kinematic_) {
        removeFromWorld(e);
        configureBody(e);
        addToWorld(e);
    } else {
        configureBody(e);
    }
}

void Engine::setGravity(const Vector3& g) {
    dynamics_->setGravity(toBt(g));
    // Bullet's world passes new gravity only to bodies that are awake, so it is set here on each
    // body that uses gravity.
    for (auto& [rb, e] : bodies_)
        if (rb->useGravity_) e->rigid()->setGravity(toBt(g));
}

// ---- per-step sync ----

bool Engine::syncEntry(Entry& e) {
    if (e.kind == Entry::Kind::Body) {
        btRigidBody* b = e.rigid();
        for (Collider* c : e.colliders) {
            if (c->isTrigger != c->builtTrigger_) return false;
            if (!e.dirty && shapeChanged(*c)) e.dirty = true;
        }
        if (e.dirty) rebuildBody(e);
        const Transform* t = e.body->transform();
        const Vector3 pos = t->position();
        const Quaternion rot = t->rotation();
        // lastPos and lastRot hold what writeBack left in the Transform, so a difference means it
        // has been moved since. Unusable values are passed over and the last pose stays.
        if ((pos != e.lastPos || rot != e.lastRot) && usable(pos, rot, Vector3(1))) {
            const btTransform pose(toBt(rot), toBt(pos + rot * e.builtCenterOfMass));
            if (b->isKinematicObject()) {
                static_cast<KinematicState*>(e.motion.get())->target = pose;
            } else {
                // Moved by hand: a teleport that keeps the velocity.
                b->setWorldTransform(pose);
                b->setInterpolationWorldTransform(pose);
                b->activate(true);
                // Re-boxed at once, so queries made before the next step find it at the new place.
                if (e.inWorld) dynamics_->updateSingleAabb(b);
            }
            e.lastPos = pos;
            e.lastRot = rot;
        }
        // Read before the step, because afterwards the solver has already taken out the speed of
        // the impact that relativeVelocity reports.
        e.preVelocity = b->isKinematicObject() ? Vector3(0) : toSk(b->getLinearVelocity());
        return true;
    }
    Collider& c = *e.colliders.front();
    if (c.isTrigger != c.builtTrigger_) return false;
    if (e.kind == Entry::Kind::Character) e.preVelocity = static_cast<CharacterController&>(c).velocity();
    const Transform* t = c.transform();
    const bool root = t->parent() == nullptr;
    // A root's world pose depends on its local values alone, so equal values skip the rest; a
    // child is computed anew because a parent may have moved.
    if (root && e.rootCache && t->localPosition == e.cachedPos && t->localRotation == e.cachedRot &&
        t->localScale == e.cachedScale && c.center == e.cachedCenter && c.describe() == c.built_)
        return true;
    Vector3 pos, scale;
    Quaternion rot;
    if (!colliderPose(c, pos, rot, scale, e.kind == Entry::Kind::Character))
        return true;  // keep the last pose
    if (scale != c.builtScale_ || !(c.describe() == c.built_)) {
        e.shape = makeShape(c, scale);
        e.object->setCollisionShape(e.shape.get());
        c.built_ = c.describe();
        c.builtScale_ = scale;
        // Infinity equals no real position, so the block below runs even if the collider has not
        // moved.
        e.lastPos = Vector3(Mathf::Infinity);  // re-box below
    }
    if (pos != e.lastPos || rot != e.lastRot) {
        e.object->setWorldTransform(btTransform(toBt(rot), toBt(pos)));
        if (e.inWorld) dynamics_->updateSingleAabb(e.object.get());
        e.lastPos = pos;
        e.lastRot = rot;
    }
    // Cleared for a child, so a collider that becomes a root again is not compared with values
    // from before.
    e.rootCache = root;
    if (root) {
        e.cachedPos = t->localPosition;
        e.cachedRot = t->localRotation;
        e.cachedScale = t->localScale;
        e.cachedCenter = c.center;
    }
    return true;
}

void Engine::syncTransforms() {
    // A collider whose trigger flag flipped is rebuilt from scratch after the walk.
    std::vector<Collider*> remake;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!syncEntry(*entries_[i]))
            for (Collider* c : entries_[i]->colliders)
                if (c->isTrigger != c->builtTrigger_) remake.push_back(c);
    for (Collider* c : remake) {
        detach(*c);
        colliders_.erase(c);
        addCollider(*c);
        if (c->entry_) syncEntry(*c->entry_);
    }
}

void Engine::writeBack() {
    for (Entry* e : bodyOrder_) {
        Rigidbody* rb = e->body;
        btRigidBody* b = e->rigid();
        if (!e->inWorld || b->isStaticOrKinematicObject() || !b->isActive()) continue;
        const btTransform& pose = b->getWorldTransform();
        if (!usable(toSk(pose.getOrigin()), toSk(pose.getRotation()), Vector3(1))) continue;
        Transform* t = rb->transform();
        const Quaternion rot = toSk(pose.getRotation());
        // Undoes the centre of mass offset: an unrotated body at (5, 1, 0) with offset (0, 1, 0)
        // puts the object at (5, 0, 0).
        t->setPosition(toSk(pose.getOrigin()) - rot * e->builtCenterOfMass);
        t->setRotation(rot);
        // Read back rather than taken from Bullet: storing through a parent can round, and
        // syncEntry compares exactly, so a tiny difference would pass for a move by hand.
        e->lastPos = t->position();
        e->lastRot = t->rotation();
    }
}

void Engine::flushBodies() {
    // Rebuilding takes bodies out of the world, which must not happen while Bullet steps.
    if (stepping_ || !anyDirty_) return;
    anyDirty_ = false;
    // In joining order, not address order: rebuilding re-adds bodies to Bullet, whose order matters.
    for (Entry* e : bodyOrder_)
        if (e->dirty) rebuildBody(*e);
}

void Engine::step(float dt) {
    if (!(dt > 0)) return;
    syncTransforms();
    stepping_ = true;
    // Zero substeps makes Bullet advance by exactly one step of dt, with no time left over for the
    // next call.
    dynamics_->stepSimulation(dt, 0, dt);
    stepping_ = false;
    // Transforms are written before the callbacks, so these see the poses after the step.
    writeBack();
    collectAndDeliverEvents();
}

// ---- events ----

Vector3 Engine::velocityOf(const Entry* e) const {
    return e ? e->preVelocity : Vector3(0);
}

void Engine::forgetCollider(const Collider* c) {
    std::erase_if(triggerPairs_, [c](const auto& kv) { return kv.first.a == c || kv.first.b == c; });
}

void Engine::forgetEntry(const Entry* e) {
    // Keys are entry addresses, and a new entry could reuse one; a stale pair would then hide a
    // real enter.
    std::erase_if(contactPairs_, [e](const auto& kv) { return kv.first.a == e || kv.first.b == e; });
    for (Collider* c : e->colliders)
        forgetCollider(c);
}

// Builds this step's pairs from Bullet's manifolds and compares them with the stored ones: a key
// only in the new map is an enter, a key only in the old map an exit. Events are gathered in full
// before any is delivered.
void Engine::collectAndDeliverEvents() {
    std::map<PairKey, TriggerPair> triggersNow;
    std::map<PairKey, ContactPair> contactsNow;
    std::map<PairKey, const btPersistentManifold*> manifoldOf;
    std::vector<PairKey> newTriggers, newContacts;  // in the order Bullet found them
    const int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        const btCollisionObject* oa = m->getBody0();
        const btCollisionObject* ob = m->getBody1();
        auto* ea = static_cast<Entry*>(oa->getUserPointer());
        auto* eb = static_cast<Entry*>(ob->getUserPointer());
        if (!ea || !eb) continue;
        const bool trigger = ea->kind == Entry::Kind::Trigger || eb->kind == Entry::Kind::Trigger;
        if (trigger) {
            for (int j = 0; j < m->getNumContacts(); ++j) {
                const btManifoldPoint& p = m->getContactPoint(j);
                if (p.getDistance() >= 0) continue;
                Collider* ca = colliderOf(oa, p.m_index0);
                Collider* cb = colliderOf(ob, p.m_index1);
                if (!ca || !cb || ca == cb) continue;
                // Keyed by the two colliders in address order, so the pair matches whichever side
                // Bullet names first.
                const PairKey key{std::min<const void*>(ca, cb), std::max<const void*>(ca, cb)};
                if (triggersNow.count(key)) continue;
                auto before = triggerPairs_.find(key);
                if (before != triggerPairs_.end()) {
                    triggersNow.emplace(key, before->second);
                } else {
                    triggersNow.emplace(key,
                                        TriggerPair{Ref<Collider>(ca), Ref<Collider>(cb), nextPairOrder_++});
                    newTriggers.push_back(key);
                }
            }
            continue;
        }
        if (!dynamicBody(ea) && !dynamicBody(eb)) continue;
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            if (p.getDistance() > kTouching) continue;
            const bool aFirst = ea < eb;
            // Keyed by entry rather than collider: two bodies touching with several shapes make
            // one pair, with one enter and one exit.
            const PairKey key{aFirst ? static_cast<const void*>(ea) : eb,
                              aFirst ? static_cast<const void*>(eb) : ea};
            if (contactsNow.count(key)) break;
            Collider* ca = colliderOf(oa, p.m_index0);
            Collider* cb = colliderOf(ob, p.m_index1);
            if (!ca || !cb) break;
            auto before = contactPairs_.find(key);
            if (before != contactPairs_.end()) {
                contactsNow.emplace(key, before->second);
            } else {
                contactsNow.emplace(
                    key, ContactPair{Ref<Collider>(ca), Ref<Collider>(cb), ea, eb, nextPairOrder_++});
                newContacts.push_back(key);
                manifoldOf[key] = m;
            }
            break;
        }
    }

    struct Event {
        enum class Kind { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit } kind;
        Ref<Collider> self, other;
        Collision collision;
    };
    std::vector<Event> events;
    for (const PairKey& key : newTriggers) {
        const TriggerPair& pair = triggersNow.at(key);
        events.push_back({Event::Kind::TriggerEnter, pair.a, pair.b, {}});
        events.push_back({Event::Kind::TriggerEnter, pair.b, pair.a, {}});
    }
    std::vector<const TriggerPair*> endedTriggers;
    for (auto& [key, pair] : triggerPairs_)
        if (!triggersNow.count(key)) endedTriggers.push_back(&pair);
    // The map runs in address order, which can differ between runs; the order number brings back
    // the order in which pairs began.
    std::sort(endedTriggers.begin(), endedTriggers.end(),
              [](auto* x, auto* y) { return x->order < y->order; });
    for (const TriggerPair* pair : endedTriggers) {
        events.push_back({Event::Kind::TriggerExit, pair->a, pair->b, {}});
        events.push_back({Event::Kind::TriggerExit, pair->b, pair->a, {}});
    }
    for (const PairKey& key : newContacts) {
        const ContactPair& pair = contactsNow.at(key);
        const btPersistentManifold* m = manifoldOf.at(key);
        Collision forA, forB;
        forA.collider = pair.b.get();
        forB.collider = pair.a.get();
        forA.rigidbody = pair.b->attachedRigidbody();
        forB.rigidbody = pair.a->attachedRigidbody();
        // A body falling at 5 onto a static floor reads (0, -5, 0) on its own side and (0, 5, 0)
        // on the floor's.
        forA.relativeVelocity = velocityOf(pair.ea) - velocityOf(pair.eb);
        forB.relativeVelocity = -forA.relativeVelocity;
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            if (p.getDistance() > kTouching) continue;
            Collider* ca = colliderOf(m->getBody0(), p.m_index0);
            Collider* cb = colliderOf(m->getBody1(), p.m_index1);
            const Vector3 normal = toSk(p.m_normalWorldOnB);  // from body 1 towards body 0
            // Each side gets the point on the other's surface and a normal pointing towards
            // itself.
            forA.contacts.push_back({toSk(p.getPositionWorldOnB()), normal, ca, cb, p.getDistance()});
            forB.contacts.push_back({toSk(p.getPositionWorldOnA()), -normal, cb, ca, p.getDistance()});
        }
        events.push_back({Event::Kind::CollisionEnter, pair.a, pair.b, std::move(forA)});
        events.push_back({Event::Kind::CollisionEnter, pair.b, pair.a, std::move(forB)});
    }
    std::vector<const ContactPair*> endedContacts;
    for (auto& [key, pair] : contactPairs_)
        if (!contactsNow.count(key)) endedContacts.push_back(&pair);
    std::sort(endedContacts.begin(), endedContacts.end(),
              [](auto* x, auto* y) { return x->order < y->order; });
    for (const ContactPair* pair : endedContacts) {
        // A destroyed collider leaves an empty Ref, and then neither side gets an exit.
        if (!pair->a || !pair->b) continue;
        Collision forA, forB;
        forA.collider = pair->b.get();
        forA.rigidbody = pair->b->attachedRigidbody();
        forB.collider = pair->a.get();
        forB.rigidbody = pair->a->attachedRigidbody();
        events.push_back({Event::Kind::CollisionExit, pair->a, pair->b, std::move(forA)});
        events.push_back({Event::Kind::CollisionExit, pair->b, pair->a, std::move(forB)});
    }
    // Stored before delivery, so that a callback that disables a collider removes its pairs from
    // the new maps. The pointers in endedTriggers and endedContacts are not used past this point.
    triggerPairs_ = std::move(triggersNow);
    contactPairs_ = std::move(contactsNow);

    // Callbacks may create, disable or destroy anything; each event checks its two colliders first.
    for (Event& ev : events) {
        Collider* self = ev.self.get();
        Collider* other = ev.other.get();
        // Disabling a collider in one callback thus cancels its remaining events, exits included.
        if (!self || !other || !colliders_.count(self) || !colliders_.count(other)) continue;
        switch (ev.kind) {
            case Event::Kind::TriggerEnter:
                deliverAround(self, [other](Component& c) { c.OnTriggerEnter(*other); });
                break;
            case Event::Kind::TriggerExit:
                deliverAround(self, [other](Component& c) { c.OnTriggerExit(*other); });
                break;
            case Event::Kind::CollisionEnter:
                deliverAround(self, [&ev](Component& c) { c.OnCollisionEnter(ev.collision); });
                break;
            case Event::Kind::CollisionExit:
                deliverAround(self, [&ev](Component& c) { c.OnCollisionExit(ev.collision); });
                break;
        }
    }
}

// ---- ignored pairs ----

void Engine::ignore(Collider& a, Collider& b, bool on) {
    if (&a == &b) return;
    const std::pair<const Collider*, const Collider*> key = orderedPair(&a, &b);
    if (on) {
        if (!colliders_.count(&a) || !colliders_.count(&b)) return;
        ignored_.insert(key);
    } else {
        ignored_.erase(key);
    }
    syncIgnores();
}

bool Engine::ignored(const Collider& a, const Collider& b) const {
    if (ignored_.empty()) return false;
    return ignored_.count(orderedPair(&a, &b)) > 0;
}

void Engine::syncIgnores(const btCollisionObject* dying) {
    // Works out from scratch which Bullet objects must ignore each other, then changes only what
    // differs from appliedIgnores_. Several collider pairs within the same two objects come down
    // to one.
    std::set<std::pair<btCollisionObject*, btCollisionObject*>> want;
    for (auto& [a, b] : ignored_) {
        if (!a->entry_ || !b->entry_) continue;
        btCollisionObject* oa = a->entry_->object.get();
        btCollisionObject* ob = b->entry_->object.get();
        // Colliders of the same body never meet anyway. Pairs with the dying object are left out
        // of want, so the loop below lifts them while both pointers are valid.
        if (!oa || !ob || oa == ob || oa == dying || ob == dying) continue;
        want.insert(orderedPair(oa, ob));
    }
    for (auto& [oa, ob] : appliedIgnores_)
        if (!want.count({oa, ob})) {
            // Set on both objects, as each keeps its own list.
            oa->setIgnoreCollisionCheck(ob, false);
            ob->setIgnoreCollisionCheck(oa, false);
        }
    for (auto& [oa, ob] : want)
        if (!appliedIgnores_.count({oa, ob})) {
            oa->setIgnoreCollisionCheck(ob, true);
            ob->setIgnoreCollisionCheck(oa, true);
            // Drop the pair's contacts now; the dispatcher will not look at the pair again.
            if (oa->getBroadphaseHandle() && ob->getBroadphaseHandle())
                broadphase_->getOverlappingPairCache()->removeOverlappingPair(
                    oa->getBroadphaseHandle(), ob->getBroadphaseHandle(), dispatcher_.get());
        }
    appliedIgnores_ = std::move(want);
}

}  // namespace sk::physics
