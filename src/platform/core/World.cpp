// The frame loop, object lifetimes, and the sequence scheduler.
#include "platform/core/World.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Content.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"

namespace sk {

namespace {
// Drives the simulation frame by frame and owns the objects, components and sequences in it. A
// step advances the clock, starts new components, runs the fixed steps, then Update, sequences,
// LateUpdate and GUI, and finally removes what was destroyed. Destruction during a frame only
// marks, so pointers stay usable until that last phase. structureGeneration_ ties the parts
// together: a change of the tree raises it, which invalidates the walk skips, the type lookups and
// the record of started components.
thread_local World* g_current = nullptr;
thread_local World* g_guiPass = nullptr;
const std::shared_ptr<const Content>& emptyContent() {
    static const std::shared_ptr<const Content> empty = std::make_shared<Content>();
    return empty;
}
}  // namespace

World* World::inGuiPass() {
    return g_guiPass;
}

World* World::current() {
    return g_current;
}

// Rounds to whole microseconds, so sums of frame times do not gather the error of a float such as
// 0.02f.
static double micros(double seconds) {
    return std::round(seconds * 1e6) / 1e6;
}

// Remembers the world that was current and puts it back on exit, so scopes nest, also when one
// world's code calls into another.
World::Scope::Scope(World& w) : previous_(g_current) {
    g_current = &w;
}
World::Scope::~Scope() {
    g_current = previous_;
}

World::World() : World(Options{}) {}

// The later initializers read options_, not the moved-from parameter, so options_ must be declared
// ahead of the members that use it.
World::World(Options options)
    : options_(std::move(options)),
      random_(options_.seed),
      log_("[" + options_.name + "]"),
      content_(options_.content ? options_.content : emptyContent()),
      scenes_(std::make_unique<SceneManager>(*this)) {}

// Tears down in dependency order: objects go first, while hooks, systems and statics still exist
// for their callbacks, and the sequences left over follow. The scope keeps this world current for
// that code.
World::~World() {
    Scope scope(*this);
    for (auto& o : objects_)
        markDestroyed(o.get());
    removeDestroyed();
    for (auto& s : sequences_)
        if (!s->done && s->handle) {
            s->handle.destroy();
            s->done = true;
        }
    sequences_.clear();
    hooks_.clear();
    // Systems go in the reverse of systemOrder_, so a later one can still use an earlier one while
    // it is destroyed.
    for (auto it = systemOrder_.rbegin(); it != systemOrder_.rend(); ++it)
        systems_.erase(*it);
    statics_.clear();
}

const Content& World::content() const {
    return *content_;
}
// Null selects the shared empty content, so content() has something to refer to.
void World::setContent(std::shared_ptr<const Content> content) {
    content_ = content ? content : emptyContent();
}

void World::run(double seconds, float dt) {
    // Stopping half a frame early absorbs rounding: run(1, 0.02f) aims at 0.99, so it still steps
    // at 0.98 and stops at 1.00, after 50 frames. dt must be positive, or the clock would not
    // reach the end.
    double end = time_.unscaledTime + seconds - dt * 0.5;
    while (time_.unscaledTime < end)
        step(dt);
}

template <class Fn>
void World::callWalk(uint8_t skipIfInherited, Fn&& fn) {
    size_t n = objects_.size();  // objects made during the walk join the next one
    for (size_t i = 0; i < n; ++i) {
        // The raw pointer stays good when objects_ grows during a callback, because only the
        // owning pointers move. A reference to the element would not.
        GameObject* o = objects_[i].get();
        // An object none of whose components has anything to run in this walk is passed over until
        // the tree changes (the map's walls, a weapon's fire point).
        if (o->pendingDestroy_ ||
            (o->walkGeneration_ == structureGeneration_ && (o->walkSkip_ & skipIfInherited)))
            continue;
        if (!o->activeInHierarchy()) continue;
        const uint64_t seen = structureGeneration_;
        size_t m = o->components_.size();
        bool stopped = false;
        // Components added by a callback wait for the next walk because m is fixed; the second
        // test covers a list that has become shorter.
        for (size_t j = 0; j < m && j < o->components_.size(); ++j) {
            Component* c = o->components_[j].get();
            if (!c->live_ || !c->started_ || c->pendingDestroy_ || (c->inherited_ & skipIfInherited))
                continue;
            const uint64_t before = structureGeneration_;
            fn(*c);
            // Only a change of the tree can have deactivated or destroyed this object.
            if (structureGeneration_ != before && (o->pendingDestroy_ || !o->activeInHierarchy())) {
                stopped = true;
                break;
            }
        }
        // A skip mark may be stored only for the tree that was examined. If a callback changed it,
        // the object is judged again in a later walk.
        if (stopped || structureGeneration_ != seen) continue;
        // Nothing runs here while every live component has started and leaves this step to the base.
        bool nothing = true;
        // A component that has not started counts as work, because startPending sets started_
        // without raising the generation and a stored skip would then hide it.
        for (const auto& c : o->components_)
            if (c->live_ && !c->pendingDestroy_ && (!c->started_ || !(c->inherited_ & skipIfInherited))) {
                nothing = false;
                break;
            }
        // Marks from an older tree are cleared together; within one generation the different walks
        // add their own bits to the same mask.
        if (o->walkGeneration_ != seen) {
            o->walkGeneration_ = seen;
            o->walkSkip_ = 0;
        }
        if (nothing) o->walkSkip_ |= skipIfInherited;
    }
}

void World::step(float dt) {
    Scope scope(*this);
    inStep_ = true;
    if (!(dt >= 0) || dt > 1e6f) dt = 0;  // also catches NaN
    // Frame times are counted in whole microseconds, so that 50 frames of 0.02f make exactly one
    // second on the clock and deadlines land on the frame one expects.
    const double udt = micros(dt);
    ++time_.frameCount;
    time_.unscaledDeltaTime = static_cast<float>(udt);
    time_.unscaledTime += udt;
    time_.realtimeSinceStartup += udt;
    // A negative time scale counts as zero. A frame of 0.5 s at scale 1 advances the scaled clock
    // by 0.333333 under the default maximum, while the unscaled clock gets the full 0.5.
    const double sdt =
        std::min(micros(udt * std::max(time_.timeScale, 0.0f)), micros(time_.maximumDeltaTime));
    time_.frameTime += sdt;
    time_.time = time_.frameTime;
    time_.deltaTime = static_cast<float>(sdt);
    const float scaled = time_.deltaTime;

    // Index loops: a hook's callbacks may create the world's first instance of another system.
    for (size_t i = 0; i < hooks_.size(); ++i)
        hooks_[i]->beginFrame();
    startPending();

    // Time short of a whole fixed step carries over: a frame of 0.05 with steps of 0.02 runs two
    // and leaves 0.01. The 1e-9 in the loop test lets a remainder that rounding left a hair short
    // still count.
    accumulator_ += sdt;
    int steps = 0;
    const double fixedStep = micros(time_.fixedDeltaTime);
    // The cap is a span of simulated time (the option counts steps of the standard 0.02 s), so a
    // finer physics step, as slow motion takes, gets as many more steps and loses no time.
    const int maxSteps =
        fixedStep > 0
            ? std::max(options_.maxFixedStepsPerFrame,
                       static_cast<int>(std::lround(options_.maxFixedStepsPerFrame * 0.02 / fixedStep)))
            : 0;
    while (fixedStep > 0 && accumulator_ + 1e-9 >= fixedStep) {
        if (steps == maxSteps) {
            accumulator_ = 0;  // a stall: drop what cannot be caught up rather than spiral
            break;
        }
        float fdt = time_.fixedDeltaTime;
        time_.inFixedTimeStep = true;
        time_.fixedTime += fixedStep;
        // FixedUpdate code reads time and deltaTime as the fixed clock; both are set back to the
        // frame's values after the loop.
        time_.time = time_.fixedTime;
        time_.deltaTime = fdt;
        callWalk(Component::kNoFixedUpdate, [](Component& c) { c.FixedUpdate(); });
        for (size_t i = 0; i < hooks_.size(); ++i)
            hooks_[i]->fixedStep(fdt);
        accumulator_ -= fixedStep;
        ++steps;
    }
    time_.inFixedTimeStep = false;
    time_.time = time_.frameTime;
    time_.deltaTime = scaled;

    for (size_t i = 0; i < hooks_.size(); ++i)
        hooks_[i]->beforeUpdate();
    // A second pass, so components that became live in the fixed steps or the hooks get Start
    // before this frame's Update.
    startPending();
    callWalk(Component::kNoUpdate, [](Component& c) { c.Update(); });
    // Sequences run after Update and before LateUpdate, so LateUpdate sees what they moved.
    resumeSequences();
    callWalk(Component::kNoLateUpdate, [](Component& c) { c.LateUpdate(); });
    for (size_t i = 0; i < hooks_.size(); ++i)
        hooks_[i]->beginGUI();
    // Each component's OnGUI starts from fresh GUI state (colour, skin, layout), so hooks hear of it.
    {
        struct GuiPass {
            // This initializer runs before the constructor body and so captures the previous
            // value. The destructor restores it even if an OnGUI throws.
            World* outer = g_guiPass;
            explicit GuiPass(World* w) { g_guiPass = w; }
            ~GuiPass() { g_guiPass = outer; }
        } pass(this);
        callWalk(Component::kNoOnGUI, [this](Component& c) {
            for (size_t i = 0; i < hooks_.size(); ++i)
                hooks_[i]->beforeOnGUI(c);
            c.OnGUI();
        });
    }
    for (size_t i = 0; i < hooks_.size(); ++i)
        hooks_[i]->endGUI();

    // Due objects are marked first and the scenes finish their frame next, so that one removal
    // handles both. The endFrame hooks then see the world without the removed objects.
    processTimedDestroys();
    scenes_->endOfFrame();
    removeDestroyed();
    for (size_t i = 0; i < hooks_.size(); ++i)
        hooks_[i]->endFrame();
    inStep_ = false;
}

// The cache is keyed by type alone, so collect must gather the same thing whenever a type is asked
// for. The returned list is refilled in place by a lookup after a tree change; do not hold it
// across one.
const std::vector<void*>& World::componentsOfType(std::type_index type, Collect collect) const {
    TypeLookup& lookup = typeLookups_[type];
    if (lookup.generation != structureGeneration_) {
        lookup.components.clear();
        for (auto& o : objects_)
            if (!o->pendingDestroy_ && o->activeInHierarchy()) collect(*o, lookup.components);
        lookup.generation = structureGeneration_;
    }
    return lookup.components;
}

void World::startPending() {
    // A component waits for Start only after becoming live, which always changes the generation.
    if (startedGeneration_ == structureGeneration_) return;
    // Recorded before the loop: if a Start changes the tree, the generations differ again and the
    // next call looks for what is new.
    startedGeneration_ = structureGeneration_;
    size_t n = objects_.size();
    for (size_t i = 0; i < n; ++i) {
        GameObject* o = objects_[i].get();
        if (o->pendingDestroy_ || o->awakeSuspended_ || !o->activeInHierarchy()) continue;
        // The size is read anew here, so a component that a Start adds to this same object can
        // start in this pass; new objects wait for the next one.
        for (size_t j = 0; j < o->components_.size(); ++j) {
            Component* c = o->components_[j].get();
            if (c->live_ && !c->started_ && !c->pendingDestroy_) {
                // Set ahead of the call, so nothing that Start sets off can start the component
                // twice.
                c->started_ = true;
                c->Start();
            }
        }
    }
}

GameObject* World::adopt(std::unique_ptr<GameObject> object) {
    GameObject* raw = object.get();
    objects_.push_back(std::move(object));
    noteStructureChanged();
    return raw;
}

GameObject* World::createObject(std::string name, Transform* parent) {
    Scope scope(*this);
    GameObject* o = adopt(std::make_unique<GameObject>(*this, std::move(name)));
    // Passing false leaves the new object at its default local placement under the parent instead
    // of at the world origin.
    if (parent) o->transform()->SetParent(parent, false);
    o->refreshLive();
    return o;
}

// Wraps tryInstantiate for callers that want a plain pointer: a failure is logged and comes back
// as null.
GameObject* World::instantiate(const std::string& templateName, const Vector3& position,
                               const Quaternion& rotation, Transform* parent) {
    auto r = tryInstantiate(templateName, position, rotation, parent);
    if (!r) {
        log_.error(r.error());
        return nullptr;
    }
    return *r;
}

GameObject* World::instantiate(const GameObject& original, const Vector3& position,
                               const Quaternion& rotation, Transform* parent) {
    Scope scope(*this);
    std::vector<GameObject*> made;
    // Copies an object, then its children, depth first. A std::function is used because the lambda
    // calls itself.
    std::function<GameObject*(const GameObject&, Transform*)> copy = [&](const GameObject& src,
                                                                         Transform* p) {
        GameObject* o = adopt(std::make_unique<GameObject>(*this, src.name));
        // Holds the copy back until the whole tree exists, so its components do not wake up beside
        // missing children or with the wrong placement.
        o->awakeSuspended_ = true;
        made.push_back(o);
        o->tag = src.tag;
        o->layer = src.layer;
        o->activeSelf_ = src.activeSelf_;
        noteStructureChanged();
        o->templateName_ = src.templateName_;
        if (p) o->transform()->SetParent(p, false);
        o->transform()->localPosition = src.transform()->localPosition;
        o->transform()->localRotation = src.transform()->localRotation;
        o->transform()->localScale = src.transform()->localScale;
        for (auto& c : src.components_) {
            // The new object already has its own Transform, whose values were copied above.
            if (dynamic_cast<Transform*>(c.get()) || c->pendingDestroy_) continue;
            auto clone = c->cloneComponent();
            if (!clone) {
                log_.warning(
                    str("Instantiate: component ", c->typeName(), " on \"", src.name, "\" cannot be copied"));
                continue;
            }
            o->addComponent(std::move(clone));
        }
        for (Transform* child : src.transform()->children())
            copy(*child->gameObject(), o->transform());
        return o;
    };
    GameObject* root = copy(original, parent);
    // Under a parent the given placement is in world space and must be converted; without one,
    // local and world are the same.
    if (parent) {
        root->transform()->setPosition(position);
        root->transform()->setRotation(rotation);
    } else {
        root->transform()->localPosition = position;
        root->transform()->localRotation = rotation;
    }
    root->name = original.name + "(Clone)";
    // The flags are cleared on the whole copy before refreshLive runs once from the root.
    for (GameObject* o : made)
        o->awakeSuspended_ = false;
    root->refreshLive();
    return root;
}

// A positive delay counts on the scaled clock, so it stands still while the time scale is zero.
// Otherwise the object is marked at once, and its memory remains until removeDestroyed.
void World::destroy(GameObject* object, float delay) {
    if (!object || !object->alive()) return;
    if (delay > 0) {
        timedDestroys_.push_back({time_.time + delay, Ref<GameObject>(object)});
        return;
    }
    markDestroyed(object);
}

void World::destroy(Component* component) {
    if (!component || !component->alive() || component->pendingDestroy_) return;
    if (dynamic_cast<Transform*>(component)) {
        log_.error("a Transform cannot be destroyed on its own; destroy the object");
        return;
    }
    component->pendingDestroy_ = true;
    noteStructureChanged();
    pendingComponentDestroys_.push_back(component);
    anyDestroyed_ = true;
}

// Marks the whole subtree. The early return stops repeated work when an object is destroyed twice
// or lies below one already marked.
void World::markDestroyed(GameObject* o) {
    if (o->pendingDestroy_) return;
    o->pendingDestroy_ = true;
    noteStructureChanged();
    anyDestroyed_ = true;
    for (Transform* child : o->transform()->children())
        markDestroyed(child->gameObject());
}

void World::processTimedDestroys() {
    if (timedDestroys_.empty()) return;
    std::vector<TimedDestroy> keep;
    auto due = std::move(timedDestroys_);
    timedDestroys_.clear();
    for (auto& d : due) {
        // The target may have been destroyed by other means while it waited; its entry is then
        // dropped.
        if (!d.target) continue;
        if (time_.time + 1e-9 >= d.at)
            markDestroyed(d.target.get());
        else
            keep.push_back(std::move(d));
    }
    for (auto& d : timedDestroys_)
        keep.push_back(std::move(d));  // added by callbacks above
    timedDestroys_ = std::move(keep);
}

void World::removeDestroyed() {
    Scope scope(*this);
    // OnDisable and OnDestroy may destroy more, so the passes repeat until one leaves the flag
    // unset. Clearing it before the work keeps such requests from being lost.
    while (anyDestroyed_) {
        anyDestroyed_ = false;
        // Lone components first.
        auto comps = std::move(pendingComponentDestroys_);
        pendingComponentDestroys_.clear();
        for (Component* c : comps) {
            GameObject* o = c->go_;
            // A live component hears OnDisable before OnDestroy, and one that was not awoken gets
            // no OnDestroy.
            if (c->live_) {
                c->live_ = false;
                c->OnDisable();
            }
            if (c->awoken_) c->OnDestroy();
            c->destroyed();
            noteStructureChanged();
            auto& v = o->components_;
            v.erase(std::remove_if(v.begin(), v.end(), [c](auto& p) { return p.get() == c; }), v.end());
        }
        std::vector<GameObject*> dying;
        // Collected beforehand because the callbacks below may add to objects_, which would
        // invalidate an iteration over it.
        for (auto& o : objects_)
            if (o->pendingDestroy_ && o->alive()) dying.push_back(o.get());
        if (dying.empty()) continue;
        for (GameObject* o : dying) {
            for (size_t i = 0; i < hooks_.size(); ++i)
                hooks_[i]->objectDestroyed(*o);
            o->finalDestroy();
        }
        // Unlinking waits until the callbacks of the whole batch are done, so they still find the
        // tree intact. A parent that is itself being destroyed needs no cleanup, as its list goes
        // with it.
        for (GameObject* o : dying) {
            Transform* t = o->transform();
            if (t->parent_ && !t->parent_->gameObject()->pendingDestroy_) {
                auto& s = t->parent_->children_;
                s.erase(std::remove(s.begin(), s.end(), t), s.end());
            }
        }
        std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return !o->alive(); });
        noteStructureChanged();
    }
}

GameObject* World::findWithTag(const std::string& tag) const {
    for (auto& o : objects_)
        if (o->tag == tag && !o->pendingDestroy_ && o->activeInHierarchy()) return o.get();
    return nullptr;
}

std::vector<GameObject*> World::findGameObjectsWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (o->tag == tag && !o->pendingDestroy_ && o->activeInHierarchy()) out.push_back(o.get());
    return out;
}

// A plain name matches at any depth, but the first name of a path must be a root object. If a path
// fails under one root, the next root of that name is tried; the result has to be active.
GameObject* World::find(const std::string& nameOrPath) const {
    size_t slash = nameOrPath.find('/');
    std::string first = nameOrPath.substr(0, slash);
    for (auto& o : objects_) {
        if (o->pendingDestroy_ || o->name != first) continue;
        if (slash == std::string::npos) {
            if (o->activeInHierarchy()) return o.get();
            continue;
        }
        if (o->transform()->parent()) continue;
        Transform* t = o->transform()->Find(nameOrPath.substr(slash + 1));
        if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
    }
    return nullptr;
}

// ---- sequences ----

SequenceHandle World::startSequence(Component* owner, Sequence sequence, std::string label) {
    Scope scope(*this);
    auto st = std::make_shared<SequenceState>();
    // From here the state owns the coroutine frame, and each way a sequence ends must destroy it
    // exactly once.
    st->handle = sequence.release();
    if (!st->handle) return {};
    st->owner = owner;
    st->ownerLife = owner->lifeToken();
    st->world = this;
    st->label = label.empty() ? std::string(owner->typeName()) : std::move(label);
    auto& p = st->handle.promise();
    // The awaiting code reaches the world, owner and label through this pointer, so it must be set
    // before the first resume.
    p.state = st.get();
    p.logicalTime = time_.time;
    p.logicalRealTime = time_.unscaledTime;
    if (!owner->gameObject() || !owner->gameObject()->activeInHierarchy() || owner->pendingDestroy_) {
        log_.warning(str("sequence ", st->label, " not started: its object \"",
                         owner->gameObject() ? owner->gameObject()->name : "?", "\" is inactive"));
        st->handle.destroy();
        st->done = true;
        return {};
    }
    // Listed before it runs, so that stopSequences can find it from inside its own first stretch.
    // resume runs the body up to its first wait within this call.
    sequences_.push_back(st);
    resume(st);
    return SequenceHandle(st);
}

// Callers pass a shared_ptr of their own, not the element of sequences_, since the body may start
// sequences and make that vector reallocate.
void World::resume(const std::shared_ptr<SequenceState>& s) {
    s->running = true;
    s->handle.resume();
    s->running = false;
    auto& p = s->handle.promise();
    // final_suspend leaves the finished frame in place, which keeps the stored exception readable
    // here and makes the destroy below necessary.
    if (s->handle.done()) {
        if (p.error) {
            std::string what = "unknown exception";
            try {
                std::rethrow_exception(p.error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            log_.error(str("sequence ", s->label, " ended by an exception: ", what));
        }
        s->handle.destroy();
        s->done = true;
    } else if (s->stopRequested) {
        s->handle.destroy();
        s->done = true;
    }
}

void World::stop(SequenceState& s) {
    if (s.done) return;
    // A coroutine's frame cannot be destroyed while it executes. The request is noted, and resume
    // carries it out when the body next waits.
    if (s.running) {
        s.stopRequested = true;
        return;
    }
    s.handle.destroy();
    s.done = true;
}

// Child sequences share their parent's owner, so they end here too. Stopping a single handle
// leaves a child it was waiting for running.
void World::stopSequences(const Component* owner) {
    for (auto& s : sequences_)
        if (s->owner == owner && !s->done) stop(*s);
}

size_t World::runningSequences() const {
    return static_cast<size_t>(
        std::count_if(sequences_.begin(), sequences_.end(), [](auto& s) { return !s->done; }));
}

bool World::sequenceReady(SequenceState& s) {
    auto& p = s.handle.promise();
    // A wait lasts at least until the next frame, so seconds(0) still gives up the current one.
    // Waiting for a sequence is exempt: if that one stands earlier in the list and ends, the
    // waiting one goes on in the same frame.
    if (p.wait != WaitKind::Sequence && time_.frameCount <= p.waitFrame) return false;
    switch (p.wait) {
        case WaitKind::None:
        case WaitKind::NextFrame:
            return true;
        case WaitKind::Seconds:
            if (time_.time + 1e-7 < p.deadline) return false;
            // Continues from the deadline, not from the late frame. With frames of 0.3, a
            // one-second wait from 0 wakes at 1.2 but sets 1.0 here, so the next wait is due at
            // 2.0 and wakes at 2.1.
            p.logicalTime = p.deadline;
            p.logicalRealTime = time_.unscaledTime;
            return true;
        case WaitKind::RealSeconds:
            if (time_.unscaledTime + 1e-7 < p.deadline) return false;
            p.logicalRealTime = p.deadline;
            p.logicalTime = time_.time;
            return true;
        case WaitKind::Until: {
            bool ok = false;
            try {
                ok = p.ready ? p.ready() : true;
            } catch (const std::exception& e) {
                log_.error(str("sequence ", s.label, ": its wait condition threw: ", e.what()));
                stop(s);
                return false;
            }
            if (ok) {
                p.logicalTime = time_.time;
                p.logicalRealTime = time_.unscaledTime;
            }
            return ok;
        }
        case WaitKind::Sequence: {
            auto child = p.child.lock();
            // An expired pointer means that the child has ended and its state was released, which
            // satisfies the wait as done does.
            bool ok = !child || child->done;
            if (ok) {
                p.logicalTime = time_.time;
                p.logicalRealTime = time_.unscaledTime;
            }
            return ok;
        }
    }
    return true;
}

void World::resumeSequences() {
    // Sequences started during this pass have already run to their first wait, so they are left
    // for the next frame.
    size_t n = sequences_.size();
    for (size_t i = 0; i < n; ++i) {
        auto s = sequences_[i];
        if (s->done) continue;
        // The owner is gone, so the body must not run again: it could touch the destroyed
        // component.
        if (s->ownerLife.expired()) {
            stop(*s);
            continue;
        }
        // done is tested again because the readiness check can itself end the sequence, as a
        // throwing condition does.
        if (sequenceReady(*s) && !s->done) resume(s);
    }
    // Erasing waits until after the loop so the indices stay valid. It releases the list's
    // reference, and handles then find their weak pointer expired.
    std::erase_if(sequences_, [](const std::shared_ptr<SequenceState>& s) { return s->done; });
}

// ---- promise ----

int64_t SequencePromise::currentFrame() const {
    return state->world->time().frameCount;
}

SequencePromise::Awaiter SequencePromise::await_transform(WaitSeconds w) {
    wait = WaitKind::Seconds;
    deadline = logicalTime + w.seconds;
    waitFrame = currentFrame();
    return {};
}

SequencePromise::Awaiter SequencePromise::await_transform(WaitRealSeconds w) {
    wait = WaitKind::RealSeconds;
    deadline = logicalRealTime + w.seconds;
    waitFrame = currentFrame();
    return {};
}

SequencePromise::Awaiter SequencePromise::await_transform(WaitNextFrame) {
    wait = WaitKind::NextFrame;
    waitFrame = currentFrame();
    return {};
}

SequencePromise::Awaiter SequencePromise::await_transform(WaitUntil w) {
    wait = WaitKind::Until;
    ready = std::move(w.ready);
    waitFrame = currentFrame();
    // A condition that already holds lets the body go on without suspending, so no frame is lost.
    if (ready && ready()) return {true};
    return {};
}

SequencePromise::Awaiter SequencePromise::await_transform(Sequence&& s) {
    // The child runs to its first wait inside this call. If it finishes there, the handle overload
    // reports ready and the parent continues at once.
    SequenceHandle h = state->world->startSequence(state->owner, std::move(s), state->label + "/child");
    return await_transform(h);
}

SequencePromise::Awaiter SequencePromise::await_transform(SequenceHandle h) {
    auto child = h.s_.lock();
    if (!child || child->done) return {true};
    wait = WaitKind::Sequence;
    // Held weakly, so a waiting parent does not keep the child's state alive.
    this->child = child;
    waitFrame = currentFrame();
    return {};
}

Sequence SequencePromise::get_return_object() {
    return Sequence(Sequence::Handle::from_promise(*this));
}

bool SequenceHandle::running() const {
    auto s = s_.lock();
    return s && !s->done;
}

void SequenceHandle::stop() {
    if (auto s = s_.lock()) s->world->stop(*s);
}

}  // namespace sk
