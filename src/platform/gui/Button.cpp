// Button: a clickable widget.
#include "platform/gui/Button.h"

#include "platform/core/Content.h"

namespace sk {

// Carries a button from template data to the display list, and runs its click: listeners added in
// code first, then the bindings read from data.
void Button::click() {
    if (!interactable || !isActiveAndEnabled()) return;
    // Loops over a copy, so a listener may change onClick without invalidating this iteration.
    for (auto& l : std::vector(onClick))
        l();
    fire(bindings_, {});
}

void Button::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("interactable", interactable);
    readBindings(f, "onClick", bindings_);
}

void Button::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    DrawItem i = base;
    i.kind = DrawKind::WidgetButton;
    i.rect = area;
    i.color = color;
    i.enabled = interactable;
    i.raycastTarget = raycastTarget;
    list.add(std::move(i));
}

}  // namespace sk
