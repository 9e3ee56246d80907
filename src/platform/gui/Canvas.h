// Canvas: the root of a widget tree, covering the screen. Higher sorting orders are drawn on top.
// Its widgets are laid out for a reference resolution and scaled to the window: by the same factor
// on both axes, the smaller of width / reference width and height / reference height, so the whole
// reference area shows; the scaled area is centred in the window. Rectangles, font sizes and so
// pointer hits all follow the scale; widgets anchored to edges hug the window's edges instead.
#pragma once

#include "platform/gui/Widget.h"

namespace sk {

// Where a reference area of `reference` pixels lands in a window of `window` pixels, and the scale.
struct CanvasPlacement {
    Rect area;
    float scale = 1;
};
CanvasPlacement placeCanvas(Vector2 reference, Vector2 window);

class Canvas : public Widget {
public:
    SK_COMPONENT(Canvas)
    Role role() const override { return Role::Canvas; }
    int sortingOrder = 0;
    // The window size its rectangles are laid out for (positive; "referenceResolution": [w, h]).
    Vector2 referenceResolution{1280, 720};
    void Deserialize(Fields& f) override;

    // The scaled reference area and its scale in the last recorded frame (the unscaled reference
    // area before).
    const Rect& referenceArea() const { return referenceArea_; }
    float scaleFactor() const { return scaleFactor_; }

private:
    friend class Gui;
    Rect referenceArea_{0, 0, 1280, 720};
    float scaleFactor_ = 1;
};

}  // namespace sk
