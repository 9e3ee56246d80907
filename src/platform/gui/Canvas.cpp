// Canvas: the root of a widget tree, and how its reference area fits a window.
#include "platform/gui/Canvas.h"

#include <algorithm>

#include "platform/core/Content.h"

namespace sk {

// Fits a reference area into a window at one scale for both axes, and reads the canvas settings
// that supply the reference size.
CanvasPlacement placeCanvas(Vector2 reference, Vector2 window) {
    // Keeps zero or negative sizes out of the divisions below.
    if (reference.x <= 0 || reference.y <= 0 || window.x <= 0 || window.y <= 0)
        return {Rect{0, 0, std::max(0.f, window.x), std::max(0.f, window.y)}, 1};
    // 1280 x 720 in a 1920 x 1200 window gives min(1.5, 1.67) = 1.5: an area of 1920 x 1080 with
    // 60 pixels free above and below.
    const float s = std::min(window.x / reference.x, window.y / reference.y);
    const Vector2 size{reference.x * s, reference.y * s};
    return {Rect{(window.x - size.x) / 2, (window.y - size.y) / 2, size.x, size.y}, s};
}

void Canvas::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("sortingOrder", sortingOrder);
    Vector2 ref;
    if (f.get("referenceResolution", ref)) {
        if (ref.x >= 1 && ref.y >= 1) {
            referenceResolution = ref;
            referenceArea_ = {0, 0, ref.x, ref.y};
        } else {
            f.error("referenceResolution", "expected [width, height] of at least one pixel each");
        }
    }
}

}  // namespace sk
