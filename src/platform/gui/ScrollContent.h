// ScrollContent: a container whose active children are stacked as rows from the top, in child order
// (a row made last is drawn last, at the bottom), scrolled by `scroll` and clipped to its rectangle.
// Spacing, padding, scroll and the content length are in the container's own (unscaled) pixels.
#pragma once

#include "platform/gui/Widget.h"

namespace sk {

class ScrollContent : public Widget {
public:
    SK_COMPONENT(ScrollContent)
    Role role() const override { return Role::Container; }
    float spacing = 0;
    float padding = 0;
    Vector2 scroll{0, 0};
    bool horizontal = false;
    // The height (or width) of all rows in the last recorded frame.
    float contentLength() const { return contentLength_; }

    void Deserialize(Fields& f) override;

private:
    friend class Gui;
    float contentLength_ = 0;
    Vector2 rowScale_{1, 1};  // screen pixels per pixel of its rows in the last frame
};

}  // namespace sk
