// Test helper for the GUI: reads the frame's display list, clicks what it finds by screen position,
// types into fields, and steps the world so the input arrives in the next frame.
#pragma once

#include <string>

#include "platform/core/World.h"
#include "platform/gui/DisplayList.h"
#include "platform/input/ScriptedInput.h"

namespace sk::test {

class GuiDriver {
public:
    explicit GuiDriver(World& world, float dt = 0.02f);

    World& world() { return world_; }
    ScriptedInput& input() { return input_; }
    const DisplayList& list() const;

    // The first visible item with this text (markup ignored), or null.
    const DrawItem* find(const std::string& text) const;
    // Every item, one per line, for failure messages.
    std::string dump() const;

    // Clicks the centre of the item with that text, then steps one frame. False (and a test failure)
    // when no such item is shown.
    bool click(const std::string& text);
    // The same for the control given that name with SetNextControlName (a text field, say).
    bool clickNamed(const std::string& controlName);
    void clickAt(Vector2 point);
    // Types text (one key press per character) and steps one frame.
    void type(const std::string& text);
    void step(int frames = 1);

private:
    World& world_;
    ScriptedInput& input_;
    float dt_;
};

}  // namespace sk::test
