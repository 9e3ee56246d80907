// Text: text in a rectangle.
#include "platform/gui/Text.h"

#include "platform/core/Content.h"

namespace sk {

// Reads the text settings from template data and copies them each frame into one draw item.
// Nothing is measured or wrapped here: the wrap and markup flags just travel with the item. An
// alignment name that does not parse is reported on that field.
void Text::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("text", text);
    f.get("fontSize", fontSize);
    f.get("font", font);
    f.get("richText", richText);
    f.get("wordWrap", wordWrap);
    if (f.has("alignment")) {
        std::string a;
        if (f.get("alignment", a) && !parseTextAnchor(a, alignment))
            f.error("alignment", "expected UpperLeft, UpperCenter, ... or LowerRight");
    }
}

void Text::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    // The base brings the source object, canvas order, clip and font scale from the tree walk, so
    // fontSize is passed on unscaled.
    DrawItem i = base;
    i.kind = DrawKind::Text;
    i.rect = area;
    i.text = text;
    i.textColor = color;
    i.color = color;
    i.fontSize = fontSize;
    i.font = font;
    i.alignment = alignment;
    i.richText = richText;
    i.wordWrap = wordWrap;
    i.raycastTarget = raycastTarget;
    list.add(std::move(i));
}

}  // namespace sk
