// A per-world engine service with hooks into the frame (physics, input, GUI, network...).
#pragma once

namespace sk {

class GameObject;
class Component;

class WorldSystem {
public:
    virtual ~WorldSystem() = default;
    // Start of the frame, before the fixed steps (input sampling).
    virtual void beginFrame() {}
    // After FixedUpdate, once per fixed step (physics and its callbacks).
    virtual void fixedStep(float /*dt*/) {}
    // After the fixed steps, before Start/Update (incoming network messages).
    virtual void beforeUpdate() {}
    // Around the OnGUI pass (the display list).
    virtual void beginGUI() {}
    // Just before one component's OnGUI.
    virtual void beforeOnGUI(Component&) {}
    virtual void endGUI() {}
    // After destroyed objects have been removed (outgoing network traffic).
    virtual void endFrame() {}
    // An object is about to be removed for good.
    virtual void objectDestroyed(GameObject&) {}
};

}  // namespace sk
