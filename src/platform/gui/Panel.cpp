// Panel: a background rectangle.
#include "platform/gui/Panel.h"

#include "platform/core/Content.h"

namespace sk {

// Loads the sprite name on top of the shared widget fields, and turns the panel into one draw item
// that has that name as its texture.
void Panel::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("sprite", sprite);
}

void Panel::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    DrawItem i = base;
    i.kind = DrawKind::Panel;
    i.rect = area;
    i.texture = sprite;
    i.color = color;
    i.raycastTarget = raycastTarget;
    list.add(std::move(i));
}

}  // namespace sk
