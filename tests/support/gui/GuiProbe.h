// A component whose OnGUI runs a function given by the test, to draw with the GUI calls directly.
#pragma once

#include <functional>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"

namespace sk::test {

class GuiProbe : public Component {
public:
    std::function<void()> draw;
    void OnGUI() override {
        if (draw) draw();
    }
    // A new object carrying a probe that draws `fn`.
    static GuiProbe* add(World& world, std::function<void()> fn) {
        auto* p = world.createObject("GuiProbe")->AddComponent<GuiProbe>();
        p->draw = std::move(fn);
        return p;
    }
};

}  // namespace sk::test
