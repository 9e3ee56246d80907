// Scenes by name: loading replaces every root object not marked to survive loads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sk {

class World;

// A load over several frames: `progress` rises to 1 and `isDone` turns true once the scene is in.
struct AsyncOperation {
    float progress = 0;
    bool isDone = false;
    int priority = 0;
    bool allowSceneActivation = true;
};

class SceneManager {
public:
    explicit SceneManager(World& world) : world_(world) {}

    // The priority of a scene load that matters more than anything else streaming in.
    static constexpr int kHighLoadingPriority = 4;

    // Loads at the end of the current frame (at once when called between frames).
    // Logs an error and changes nothing for an unknown scene.
    bool loadScene(const std::string& name);
    // Loads over a few frames.
    std::shared_ptr<AsyncOperation> loadSceneAsync(const std::string& name, int priority = 0);
    const std::string& activeSceneName() const { return active_; }
    // Called after each load with the scene's name; returns an id for unsubscribe.
    int onSceneLoaded(std::function<void(const std::string&)> callback);
    void unsubscribe(int id);

    // Called by the world at the end of each frame.
    void endOfFrame();

private:
    void perform(const std::string& name);
    World& world_;
    std::string active_;
    std::string pending_;
    struct AsyncLoad {
        std::string name;
        std::shared_ptr<AsyncOperation> op;
        int framesLeft;
    };
    std::vector<AsyncLoad> async_;
    std::vector<std::pair<int, std::function<void(const std::string&)>>> callbacks_;
    int nextId_ = 1;
};

}  // namespace sk
