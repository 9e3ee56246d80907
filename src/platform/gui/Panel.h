// Panel: a coloured (optionally textured) background rectangle that groups other widgets.
#pragma once

#include <string>

#include "platform/gui/Widget.h"

namespace sk {

class Panel : public Widget {
public:
    SK_COMPONENT(Panel)
    std::string sprite;
    void Deserialize(Fields& f) override;
    void record(DisplayList& list, const Rect& area, const DrawItem& base) override;
};

}  // namespace sk
