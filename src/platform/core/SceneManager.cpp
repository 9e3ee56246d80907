// Scene loading: the old scene's objects go (but those marked to survive), the new scene's are built.
#include "platform/core/SceneManager.h"

#include "platform/core/Content.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk {

// Switches scenes by name, at once, at the end of a frame or after a short countdown. Both load
// methods reject unknown names before queuing anything. endOfFrame handles the countdowns first
// and the pending name last, and every load ends in perform, which removes old objects, builds new
// ones and then notifies.
bool buildScene(World& world, const Content& content, const std::string& name);

bool SceneManager::loadScene(const std::string& name) {
    if (!world_.content().hasScene(name)) {
        world_.log().error(str("scene \"", name, "\" does not exist"));
        return false;
    }
    if (world_.inStep())
        pending_ = name;
    else
        perform(name);
    return true;
}

std::shared_ptr<AsyncOperation> SceneManager::loadSceneAsync(const std::string& name, int priority) {
    if (!world_.content().hasScene(name)) {
        world_.log().error(str("scene \"", name, "\" does not exist"));
        return nullptr;
    }
    auto op = std::make_shared<AsyncOperation>();
    op->priority = priority;
    async_.push_back({name, op, 3});
    return op;
}

int SceneManager::onSceneLoaded(std::function<void(const std::string&)> callback) {
    callbacks_.emplace_back(nextId_, std::move(callback));
    return nextId_++;
}

void SceneManager::unsubscribe(int id) {
    std::erase_if(callbacks_, [id](auto& c) { return c.first == id; });
}

void SceneManager::endOfFrame() {
    if (!async_.empty()) {
        // The list is moved out first because callbacks run by perform may start new loads, which
        // would change async_ during the loop.
        auto loads = std::move(async_);
        async_.clear();
        for (auto& a : loads) {
            // Starting from 3, two frames raise progress to 0.3 and 0.6, and the third loads.
            // While activation is held back, progress stops at 0.9.
            if (--a.framesLeft > 0 || !a.op->allowSceneActivation) {
                a.op->progress = std::min(0.9f, a.op->progress + 0.3f);
                async_.push_back(std::move(a));
                continue;
            }
            perform(a.name);
            a.op->progress = 1.0f;
            a.op->isDone = true;
        }
    }
    if (!pending_.empty()) {
        std::string name = std::move(pending_);
        pending_.clear();
        perform(name);
    }
}

void SceneManager::perform(const std::string& name) {
    World::Scope scope(world_);
    for (auto& o : world_.objects_)
        if (!o->transform()->parent() && !o->dontDestroyOnLoad) world_.markDestroyed(o.get());
    world_.removeDestroyed();
    // On failure the old objects are already gone, active_ keeps its former name and no callback
    // runs.
    if (!buildScene(world_, world_.content(), name)) {
        world_.log().error(str("scene \"", name, "\" could not be built"));
        return;
    }
    active_ = name;
    world_.log().info(str("scene \"", name, "\" loaded"));
    // Iterating a copy lets callbacks subscribe or unsubscribe; one removed during this loop is
    // still called this time.
    auto callbacks = callbacks_;
    for (auto& [id, cb] : callbacks)
        cb(name);
    // Collected first as weak references, since a handler may create or destroy objects; destroyed
    // ones read null and are skipped.
    std::vector<Ref<Component>> live;
    for (auto& o : world_.objects_)
        for (auto& c : o->components_)
            if (c->isActiveAndEnabled()) live.emplace_back(c.get());
    for (auto& c : live)
        if (c) c->OnLevelWasLoaded(name);
}

}  // namespace sk
