// GameObject: components, activation, and named messages.
#include "platform/core/GameObject.h"

#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk {

// Keeps a node's components in step with the activity of its hierarchy and hands named messages to
// them. Unless building is suspended, adding a component or changing the active flag leads to
// refreshLive, which wakes, enables or disables components and then repeats the work for the
// children. The message methods share deliver, whose count of handlers decides whether a required
// message is logged as unreceived. The Transform made in the constructor links to parents and
// children, so it exists before other components.
GameObject::GameObject(World& world, std::string n) : name(std::move(n)), world_(&world) {
    auto t = std::make_unique<Transform>();
    t->go_ = this;
    transform_ = t.get();
    components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

GameObject* GameObject::parentObject() const {
    return transform_->parent_ ? transform_->parent_->gameObject() : nullptr;
}

bool GameObject::activeInHierarchy() const {
    // Every change of activity or parents moves the generation on, so the answer holds until then.
    const uint64_t now = world_->structureGeneration_;
    // The cached answer counts only for the generation it was worked out in: after a change from 7
    // to 8, a stored 7 no longer matches and the parents are walked again.
    if (activeGeneration_ == now) return activeCached_;
    bool active = true;
    for (const GameObject* g = this; g && active; g = g->parentObject())
        active = g->activeSelf_;
    activeGeneration_ = now;
    activeCached_ = active;
    return active;
}

Component* GameObject::addComponent(std::unique_ptr<Component> component) {
    World::Scope scope(*world_);
    Component* c = component.get();
    c->go_ = this;
    components_.push_back(std::move(component));
    // While awakeSuspended_ is set the component is only stored; its Awake waits for a refreshLive
    // that finds the flag cleared.
    if (!awakeSuspended_) refreshLive();
    return c;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    World::Scope scope(*world_);
    activeSelf_ = active;
    world_->noteStructureChanged();
    refreshLive();
}

void GameObject::refreshLive() {
    world_->noteStructureChanged();
    if (awakeSuspended_) return;
    bool active = activeInHierarchy() && !pendingDestroy_;
    // Index loops: callbacks may add components or children.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->pendingDestroy_) continue;
        if (active && !c->awoken_) {
            // Set before the callback, so a nested refreshLive started from Awake does not wake
            // the component twice.
            c->awoken_ = true;
            c->Awake();
            if (c->go_ == nullptr || !activeInHierarchy()) break;
        }
        // The local active was read before the loop, so the hierarchy is asked again: an earlier
        // component's OnEnable may have switched the object off.
        bool shouldLive = active && c->enabled_ && c->awoken_ && activeInHierarchy();
        if (shouldLive && !c->live_) {
            c->live_ = true;
            c->OnEnable();
        } else if (!shouldLive && c->live_) {
            c->live_ = false;
            c->OnDisable();
            // An inactive object keeps no running sequences; a merely disabled component does.
            if (!activeInHierarchy() || pendingDestroy_) c->stopAllSequences();
        } else if (!activeInHierarchy()) {
            c->stopAllSequences();
        }
    }
    for (size_t i = 0; i < transform_->children_.size(); ++i)
        transform_->children_[i]->gameObject()->refreshLive();
}

int GameObject::deliver(const std::string& message, const MessageArg& arg) {
    int n = 0;
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        // A component whose Awake has not run gets no messages, but a disabled one that has awoken
        // still does.
        if (c->pendingDestroy_ || !c->awoken_) continue;
        if (c->receiveMessage(message, arg)) ++n;
    }
    return n;
}

static void noReceiver(World& w, const std::string& message, const std::string& object) {
    w.log().error(str("SendMessage \"", message, "\" on \"", object, "\" has no receiver"));
}

void GameObject::SendMessage(const std::string& message, const MessageArg& arg, SendMessageOptions options) {
    World::Scope scope(*world_);
    if (!activeInHierarchy()) return;
    int n = deliver(message, arg);
    if (n == 0 && options == SendMessageOptions::RequireReceiver) noReceiver(*world_, message, name);
}

void GameObject::SendMessageUpwards(const std::string& message, const MessageArg& arg,
                                    SendMessageOptions options) {
    World::Scope scope(*world_);
    if (!activeInHierarchy()) return;
    int n = 0;
    // The counts of the whole chain are summed: with 0 here and 1 in the parent, n is 1 and no
    // error is logged.
    for (GameObject* g = this; g; g = g->parentObject())
        n += g->deliver(message, arg);
    if (n == 0 && options == SendMessageOptions::RequireReceiver) noReceiver(*world_, message, name);
}

void GameObject::BroadcastMessage(const std::string& message, const MessageArg& arg,
                                  SendMessageOptions options) {
    World::Scope scope(*world_);
    if (!activeInHierarchy()) return;
    int n = broadcastTree(message, arg);
    if (n == 0 && options == SendMessageOptions::RequireReceiver) noReceiver(*world_, message, name);
}

int GameObject::broadcastTree(const std::string& message, const MessageArg& arg) {
    if (!activeInHierarchy()) return 0;
    int n = deliver(message, arg);
    auto children = transform_->children();  // a handler may re-parent
    for (Transform* child : children)
        n += child->gameObject()->broadcastTree(message, arg);
    return n;
}

void GameObject::finalDestroy() {
    // Live components are disabled in a pass of their own, so their OnDisable calls come before
    // the first OnDestroy.
    for (auto& c : components_) {
        if (c->live_) {
            c->live_ = false;
            c->OnDisable();
        }
    }
    // OnDestroy is paired with Awake: a component that never awoke does not get it.
    for (auto& c : components_)
        if (c->awoken_) c->OnDestroy();
    for (auto& c : components_)
        c->destroyed();
    endLife();
}

}  // namespace sk
