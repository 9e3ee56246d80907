// Text: a line (or lines) of text in the widget's rectangle; rich-text markup is passed through.
#pragma once

#include <string>
#include <utility>

#include "platform/core/Ref.h"
#include "platform/gui/TextAnchor.h"
#include "platform/gui/Widget.h"

namespace sk {

class Text : public Widget {
public:
    SK_COMPONENT(Text)
    std::string text;
    int fontSize = 14;
    std::string font;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    bool wordWrap = false;  // lines longer than the rectangle break at blanks
    Text() { raycastTarget = false; }
    void Deserialize(Fields& f) override;
    void record(DisplayList& list, const Rect& area, const DrawItem& base) override;
};

// Shows `value` in the referenced text (if it is there) as it stands: markup in it is drawn, never read,
// which is how text that players wrote must be shown.
inline void setLiteral(const Ref<Text>& ref, std::string value) {
    if (Text* t = ref.get()) {
        t->richText = false;
        t->text = std::move(value);
    }
}

}  // namespace sk
