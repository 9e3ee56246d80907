// The GUI's view of this frame's input events, for OnGUI code that reacts to a key itself
// (Event::current().type == EventType::KeyDown && character == "\n").
#pragma once

#include <string>

#include "platform/core/Math.h"

namespace sk {

enum class EventType { Repaint, KeyDown, KeyUp, MouseDown, MouseUp, ScrollWheel, Used };

struct Event {
    EventType type = EventType::Repaint;
    std::string keyCode;    // canonical key name
    std::string character;  // typed text ("\n" for Enter)
    int button = 0;
    Vector2 mousePosition{0, 0};  // top-left pixels
    float delta = 0;              // wheel notches

    // The first key press of the frame that no control has used yet, else the first such key release,
    // else the first such pointer event, else a repaint event. (A frame's events are seen together:
    // a text field uses the characters typed into it, and leaves Enter for this.)
    static Event current();
    // Marks the event as used: controls drawn after this no longer see it.
    void Use();

    int index = -1;  // position in the frame's event list
};

}  // namespace sk
