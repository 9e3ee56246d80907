// What the window tests read from a drawn frame, and how they open their window.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/WindowClient.h"
#include "platform/core/Math.h"
#include "platform/gui/DrawItem.h"
#include "platform/render/ImageFile.h"

namespace sk::test {

// An off-screen window without sound; SKIRMISH_TEST_WINDOW=x11 asks for a real one (the Xvfb runs).
inline app::WindowClient::Options testWindowOptions() {
    app::WindowClient::Options o;
    const char* real = std::getenv("SKIRMISH_TEST_WINDOW");
    o.window.offscreen = !(real && std::string(real) == "x11");
    o.sound = false;
    return o;
}

inline float brightness(const Color& c) {
    return (c.r + c.g + c.b) / 3;
}

// Pixels close to the colour an item's text is drawn in (blended at its alpha over what lies below),
// inside the item's rectangle.
inline int textPixelsIn(const PixelImage& img, const DrawItem& item, float tolerance = 0.25f) {
    const Vector3 expected = Vector3(item.textColor) * item.textColor.a;
    int n = 0;
    for (int y = std::max(0, static_cast<int>(item.rect.y));
         y < std::min(img.height, static_cast<int>(item.rect.yMax())); ++y)
        for (int x = std::max(0, static_cast<int>(item.rect.x));
             x < std::min(img.width, static_cast<int>(item.rect.xMax())); ++x)
            n += glm::length(Vector3(img.pixel(x, y)) - expected) < tolerance;
    return n;
}

}  // namespace sk::test
