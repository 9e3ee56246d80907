// TouchButton: an on-screen button.
#include "platform/gui/TouchButton.h"

#include "platform/core/Content.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"

namespace sk {

// Loads the button's key and label, and records an item that is hot while the button is held. The
// GUI's event dispatch sets the held flag; this code only lets it go.
void TouchButton::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("key", key);
    f.get("label", label);
}

void TouchButton::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    DrawItem i = base;
    i.kind = DrawKind::TouchButton;
    i.rect = area;
    i.color = color;
    i.text = label;
    i.hot = held_;
    i.raycastTarget = raycastTarget;
    list.add(std::move(i));
}

void TouchButton::OnDisable() {
    // The dispatch skips disabled buttons, so a key still held here would stay down. A button that
    // is not held leaves the key alone, as something else may hold it.
    if (held_) world().system<Input>().setVirtualKey(key, false);
    held_ = false;
}

}  // namespace sk
