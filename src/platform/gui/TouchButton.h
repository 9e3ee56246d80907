// TouchButton: an on-screen button that holds a named key ("r", "space") or mouse button ("mouse 0")
// of the touch-controls layer while a finger (or the mouse) is pressed on it.
#pragma once

#include <string>

#include "platform/gui/Widget.h"

namespace sk {

class TouchButton : public Widget {
public:
    SK_COMPONENT(TouchButton)
    Role role() const override { return Role::Touch; }
    std::string key = "mouse 0";
    std::string label;
    bool held() const { return held_; }

    void Deserialize(Fields& f) override;
    void record(DisplayList& list, const Rect& area, const DrawItem& base) override;
    void OnDisable() override;

private:
    friend class Gui;
    bool held_ = false;
};

}  // namespace sk
