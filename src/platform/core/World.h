// World: everything one client has (objects, clock, random generator, log, services) and its frame loop.
// Stepping a world makes it the current one; several worlds can live side by side in one process.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Result.h"
#include "platform/core/Sequence.h"
#include "platform/core/Time.h"
#include "platform/core/WorldSystem.h"

namespace sk {

class Content;
class SceneManager;

class World {
public:
    struct Options {
        std::string name = "world";
        uint64_t seed = 1;
        std::shared_ptr<const Content> content;
        int maxFixedStepsPerFrame = 8;
    };

    World();
    explicit World(Options options);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world being stepped, or the one a Scope names; null outside both. Only the immediate-mode GUI
    // reads it (Gui::answering, for its calls made outside an OnGUI pass): services, statics and
    // helpers are reached through a named world (a component's world(), or the World& at hand).
    static World* current();
    // The world whose OnGUI pass is running on this thread, or null: the one the immediate-mode GUI
    // draws into, even where the code in an OnGUI made another world current.
    static World* inGuiPass();
    // Makes a world current for a scope (code that drives components from outside, so that the
    // immediate-mode GUI calls they make answer for their world).
    class Scope {
    public:
        explicit Scope(World& w);
        ~Scope();
        Scope(const Scope&) = delete;

    private:
        World* previous_;
    };

    // One frame of dt unscaled seconds, in the engine's frame order.
    void step(float dt);
    // Steps whole frames of dt until `seconds` of unscaled time have passed.
    void run(double seconds, float dt);

    const std::string& name() const { return options_.name; }
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Random& random() { return random_; }
    Log& log() { return log_; }

    // Objects. New objects join the frame's walks from the next walk on.
    GameObject* createObject(std::string name = "GameObject", Transform* parent = nullptr);
    // Builds a template by name; logs and returns null when there is no such template.
    GameObject* instantiate(const std::string& templateName, const Vector3& position = {},
                            const Quaternion& rotation = Quaternion{1, 0, 0, 0}, Transform* parent = nullptr);
    Result<GameObject*> tryInstantiate(const std::string& templateName, const Vector3& position = {},
                                       const Quaternion& rotation = Quaternion{1, 0, 0, 0},
                                       Transform* parent = nullptr);
    // A copy of an existing object tree (its copyable components and transforms).
    GameObject* instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                            Transform* parent = nullptr);
    // Removal at the end of the frame, or `delay` seconds later.
    void destroy(GameObject* object, float delay = 0);
    void destroy(Component* component);

    GameObject* findWithTag(const std::string& tag) const;
    std::vector<GameObject*> findGameObjectsWithTag(const std::string& tag) const;
    // An active object by name, or by a path "root/child/grandchild".
    GameObject* find(const std::string& nameOrPath) const;
    // Active, live components of type T in object order. The answer is kept until the next change of
    // the object tree (objects or components made or destroyed, activity or parents changed), so asking
    // every frame costs a copy, not a walk of the world.
    template <class T>
    T* findObjectOfType() const {
        const std::vector<void*>& all =
            componentsOfType(typeid(T), [](const GameObject& o, std::vector<void*>& out) {
                for (T* t : o.GetComponents<T>())
                    out.push_back(t);
            });
        return all.empty() ? nullptr : static_cast<T*>(all.front());
    }
    template <class T>
    std::vector<T*> findObjectsOfType() const {
        const std::vector<void*>& all =
            componentsOfType(typeid(T), [](const GameObject& o, std::vector<void*>& out) {
                for (T* t : o.GetComponents<T>())
                    out.push_back(t);
            });
        std::vector<T*> out;
        out.reserve(all.size());
        for (void* p : all)
            out.push_back(static_cast<T*>(p));
        return out;
    }
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    // For the engine's own object code: any change that can alter what the type lookups, the activity
    // of an object or a frame walk see (objects or components made or destroyed, activity, parents).
    void noteStructureChanged() { ++structureGeneration_; }
    // Moves on with every such change: a list built from the tree holds while it stays the same.
    uint64_t structureGeneration() const { return structureGeneration_; }

    // Engine services, created on first use. S needs a constructor S(World&).
    template <class S>
    S& system() {
        auto it = systems_.find(std::type_index(typeid(S)));
        if (it != systems_.end()) return *static_cast<S*>(it->second.get());
        auto owned = std::make_unique<S>(*this);
        S* raw = owned.get();
        if constexpr (std::is_base_of_v<WorldSystem, S>) hooks_.push_back(raw);
        systemOrder_.push_back(std::type_index(typeid(S)));
        systems_.emplace(std::type_index(typeid(S)),
                         std::shared_ptr<void>(owned.release(), [](void* p) { delete static_cast<S*>(p); }));
        return *raw;
    }
    template <class S>
    S* findSystem() const {
        auto it = systems_.find(std::type_index(typeid(S)));
        return it == systems_.end() ? nullptr : static_cast<S*>(it->second.get());
    }

    const Content& content() const;
    void setContent(std::shared_ptr<const Content> content);
    SceneManager& scenes() { return *scenes_; }

    // Storage behind WorldStatic.
    template <class T>
    T& staticSlot(const void* key, const T& initial) {
        auto it = statics_.find(key);
        if (it == statics_.end())
            it = statics_
                     .emplace(key, std::shared_ptr<void>(new T(initial),
                                                         [](void* p) { delete static_cast<T*>(p); }))
                     .first;
        return *static_cast<T*>(it->second.get());
    }

    // Sequences (see Sequence.h); components start them through Component::startSequence.
    SequenceHandle startSequence(Component* owner, Sequence sequence, std::string label);
    void stopSequences(const Component* owner);
    size_t runningSequences() const;

    bool inStep() const { return inStep_; }

private:
    friend class GameObject;
    friend class Component;
    friend class SceneManager;
    friend class ContentBuilder;
    friend bool buildScene(World&, const Content&, const std::string&);
    friend struct SequencePromise;
    friend class SequenceHandle;

    GameObject* adopt(std::unique_ptr<GameObject> object);
    using Collect = void (*)(const GameObject&, std::vector<void*>&);
    const std::vector<void*>& componentsOfType(std::type_index type, Collect collect) const;
    template <class Fn>
    void callWalk(uint8_t skipIfInherited, Fn&& fn);
    void startPending();
    void resumeSequences();
    void resume(const std::shared_ptr<SequenceState>& s);
    void stop(SequenceState& s);
    bool sequenceReady(SequenceState& s);
    void removeDestroyed();
    void markDestroyed(GameObject* o);
    void processTimedDestroys();

    Options options_;
    Time time_;
    Random random_;
    Log log_;
    std::shared_ptr<const Content> content_;
    std::unique_ptr<SceneManager> scenes_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Component*> pendingComponentDestroys_;
    struct TimedDestroy {
        double at;
        Ref<GameObject> target;
    };
    std::vector<TimedDestroy> timedDestroys_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> systems_;
    std::vector<std::type_index> systemOrder_;
    std::vector<WorldSystem*> hooks_;
    std::unordered_map<const void*, std::shared_ptr<void>> statics_;
    std::vector<std::shared_ptr<SequenceState>> sequences_;
    struct TypeLookup {
        uint64_t generation = ~uint64_t{0};
        std::vector<void*> components;  // each a T* of the lookup's type
    };
    mutable std::unordered_map<std::type_index, TypeLookup> typeLookups_;
    uint64_t structureGeneration_ = 0;
    uint64_t startedGeneration_ = ~uint64_t{0};  // every live component had started as of this one
    double accumulator_ = 0;
    bool inStep_ = false;
    bool anyDestroyed_ = false;
};

}  // namespace sk
