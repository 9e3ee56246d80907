// Component: the unit of behaviour on a GameObject. Override the callbacks you need; the world calls
// them in its frame order (FixedUpdate, Start, Update, sequences, LateUpdate, OnGUI).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Message.h"
#include "platform/core/Ref.h"
#include "platform/core/Sequence.h"

namespace sk {

class GameObject;
class Transform;
class World;
class Fields;
class Log;
class Random;
struct Time;
// The world's services; each is defined, with its accessor below, by its own layer.
class Input;
class Physics;
class Display;
class PlayerPrefs;
class NetworkClient;
class WebClient;
class Application;
class AudioSystem;
// Physics types, defined by the physics layer.
class Collider;
struct Collision;
struct ControllerColliderHit;

// The one way to declare a component: put it first inside the class. Objects carrying it can then be
// copied by Instantiate, it reports its name, and a ComponentRegistry can add it under that name.
#define SK_COMPONENT(Type)                                             \
public:                                                                \
    static constexpr const char* componentName() {                     \
        return #Type;                                                  \
    }                                                                  \
    std::unique_ptr<::sk::Component> cloneComponent() const override { \
        return std::make_unique<Type>(*this);                          \
    }                                                                  \
    const char* typeName() const override {                            \
        return #Type;                                                  \
    }

class Component : public Object {
public:
    Component() = default;
    // A copy keeps the values and the enabled flag, never the owner, handlers or sequences.
    Component(const Component& o) : Object(o), enabled_(o.enabled_) {}
    Component& operator=(const Component&) = delete;
    ~Component() override;

    virtual const char* typeName() const;
    // A copy for Instantiate(object); components without SK_COMPONENT cannot be copied.
    virtual std::unique_ptr<Component> cloneComponent() const { return nullptr; }
    // Reads template data (from content/). Unknown fields are left alone; wrong kinds are reported.
    virtual void Deserialize(Fields&) {}

    // Lifecycle callbacks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The per-frame callbacks. A type that does not override one is left out of that walk from the
    // second frame on (the base version notes that it ran), so hundreds of map parts cost nothing per
    // frame. An override therefore never calls Component::Update() and its kind.
    virtual void Update() { inherited_ |= kNoUpdate; }
    virtual void FixedUpdate() { inherited_ |= kNoFixedUpdate; }
    virtual void LateUpdate() { inherited_ |= kNoLateUpdate; }
    virtual void OnGUI() { inherited_ |= kNoOnGUI; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnLevelWasLoaded(const std::string& /*scene*/) {}
    // Physics callbacks, delivered after each physics step or during a controller move.
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnControllerColliderHit(const ControllerColliderHit&) {}

    GameObject* gameObject() const { return go_; }
    Transform* transform() const;
    // The world this component lives in, and its services. Game code reaches every service through
    // these, never through a call that addresses whichever world is current: a component can run while
    // another world is current (a test or the demo stepping several clients, a bot squad, a callback
    // from another client's relay traffic). Each service accessor is defined by the service's own
    // library and is the same as world().system<Service>().
    World& world() const;
    Time& time() const;
    Random& random() const;
    Log& log() const;
    Input& input() const;
    Physics& physics() const;
    Display& display() const;
    PlayerPrefs& prefs() const;
    NetworkClient& network() const;
    WebClient& web() const;
    Application& application() const;
    AudioSystem& audio() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled, on an active object, and awake.
    bool isActiveAndEnabled() const { return live_; }
    bool started() const { return started_; }

    // Named messages: register a handler under a name (usually in Awake).
    void onMessage(const std::string& name, std::function<void(const MessageArg&)> handler);
    template <class C>
    void onMessage(const std::string& name, void (C::*fn)()) {
        C* self = static_cast<C*>(this);
        onMessage(name, [self, fn](const MessageArg&) { (self->*fn)(); });
    }
    template <class C, class A>
    void onMessage(const std::string& name, void (C::*fn)(A)) {
        using Arg = std::remove_cvref_t<A>;
        C* self = static_cast<C*>(this);
        std::string n = name;
        onMessage(name, [self, fn, n](const MessageArg& arg) {
            Arg value{};
            if (!messageArgAs<Arg>(arg, value)) {
                self->messageKindMismatch(n, arg);
                return;
            }
            (self->*fn)(value);
        });
    }
    bool handlesMessage(const std::string& name) const { return handlers_.count(name) > 0; }
    // Calls the handler; returns false when there is none.
    bool receiveMessage(const std::string& name, const MessageArg& arg);

    // Sequences: started now and run to their first wait; later resumed after Update.
    SequenceHandle startSequence(Sequence sequence, std::string label = {});
    void stopAllSequences();

    // Shortcuts onto the object.
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    const std::string& tag() const;
    bool CompareTag(const std::string& tag) const;
    void SendMessage(const std::string& name, const MessageArg& arg = {},
                     SendMessageOptions options = SendMessageOptions::RequireReceiver) const;

    void messageKindMismatch(const std::string& name, const MessageArg& arg);

private:
    friend class GameObject;
    friend class World;
    void destroyed();

    GameObject* go_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;  // OnEnable has been called and OnDisable not since
    bool pendingDestroy_ = false;
    enum : uint8_t { kNoUpdate = 1, kNoFixedUpdate = 2, kNoLateUpdate = 4, kNoOnGUI = 8 };
    uint8_t inherited_ = 0;  // the callbacks this type leaves to the base (see Update)
    std::unordered_map<std::string, std::function<void(const MessageArg&)>> handlers_;
};

}  // namespace sk
