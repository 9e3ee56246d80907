// TouchStick: an on-screen stick. A finger (or the mouse) pressed on it drives two named axes by how
// far it is from the stick's centre: right and up are positive, `range` pixels read 1. A relative
// stick is a look pad instead: its axes read the finger's movement each frame (0.1 per pixel, as the
// mouse axes do), for "Mouse X" and "Mouse Y".
#pragma once

#include <string>

#include "platform/gui/Widget.h"

namespace sk {

class TouchStick : public Widget {
public:
    SK_COMPONENT(TouchStick)
    Role role() const override { return Role::Touch; }
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    float range = 0;  // 0: half the stick's width
    bool relative = false;
    Vector2 value() const { return value_; }

    void Deserialize(Fields& f) override;
    void record(DisplayList& list, const Rect& area, const DrawItem& base) override;
    void OnDisable() override;

private:
    friend class Gui;
    Vector2 value_{0, 0};
    Vector2 last_{0, 0};
    bool tracking_ = false;
};

}  // namespace sk
