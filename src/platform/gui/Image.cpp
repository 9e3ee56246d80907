// Image: a sprite in a rectangle.
#include "platform/gui/Image.h"

#include "platform/core/Content.h"

namespace sk {

// Loads a sprite name on top of the common widget fields and records it each time as one image
// item built from the caller's base item.
void Image::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("sprite", sprite);
}

void Image::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    DrawItem i = base;
    i.kind = DrawKind::Image;
    i.rect = area;
    i.texture = sprite;
    i.color = color;
    i.raycastTarget = raycastTarget;
    list.add(std::move(i));
}

}  // namespace sk
