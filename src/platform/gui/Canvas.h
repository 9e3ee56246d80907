// Canvas: the root of a widget tree, covering the screen. Higher sorting orders are drawn on top.
#pragma once

#include "platform/gui/Widget.h"

namespace sk {

class Canvas : public Widget {
public:
    SK_COMPONENT(Canvas)
    Role role() const override { return Role::Canvas; }
    int sortingOrder = 0;
    void Deserialize(Fields& f) override;
};

}  // namespace sk
