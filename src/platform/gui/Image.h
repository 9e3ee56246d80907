// Image: a sprite (texture name) drawn in the widget's rectangle, tinted by its colour.
#pragma once

#include <string>

#include "platform/gui/Widget.h"

namespace sk {

class Image : public Widget {
public:
    SK_COMPONENT(Image)
    std::string sprite;
    void Deserialize(Fields& f) override;
    void record(DisplayList& list, const Rect& area, const DrawItem& base) override;
};

}  // namespace sk
