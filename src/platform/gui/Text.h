// Text: a line (or lines) of text in the widget's rectangle; rich-text markup is passed through.
#pragma once

#include <string>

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

}  // namespace sk
