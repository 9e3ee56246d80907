// TouchStick: an on-screen stick.
#include "platform/gui/TouchStick.h"

#include "platform/core/Content.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"

namespace sk {

// Loads the stick's axes and range, and records its current reading as one draw item. The GUI's
// event dispatch works out the reading; this code only resets it.
void TouchStick::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("horizontalAxis", horizontalAxis);
    f.get("verticalAxis", verticalAxis);
    f.get("range", range);
    f.get("relative", relative);
}

void TouchStick::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    DrawItem i = base;
    i.kind = DrawKind::TouchStick;
    i.rect = area;
    i.color = color;
    // For a stick, value and maxValue carry the x and y readings, not a value and its limit.
    i.value = value_.x;
    i.maxValue = value_.y;
    i.raycastTarget = raycastTarget;
    list.add(std::move(i));
}

void TouchStick::OnDisable() {
    // The dispatch passes over disabled sticks, so the last reading would otherwise stay on the
    // axes.
    if (value_ != Vector2{0, 0}) {
        Input& in = world().system<Input>();
        in.setVirtualAxis(horizontalAxis, 0);
        in.setVirtualAxis(verticalAxis, 0);
    }
    value_ = {0, 0};
}

}  // namespace sk
