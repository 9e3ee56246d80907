// Rect: a screen rectangle in pixels from the top-left corner (x right, y down).
#pragma once

#include <algorithm>

#include "platform/core/Math.h"

namespace sk {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}

    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vector2 position() const { return {x, y}; }
    Vector2 size() const { return {width, height}; }
    Vector2 center() const { return {x + width / 2, y + height / 2}; }
    // Edges: left and top inside, right and bottom outside.
    bool contains(Vector2 p) const { return p.x >= x && p.x < xMax() && p.y >= y && p.y < yMax(); }
    bool overlaps(const Rect& o) const {
        return x < o.xMax() && o.x < xMax() && y < o.yMax() && o.y < yMax();
    }
    bool empty() const { return width <= 0 || height <= 0; }
    Rect translated(Vector2 d) const { return {x + d.x, y + d.y, width, height}; }
    // The common part (empty when they do not overlap).
    Rect intersect(const Rect& o) const {
        float l = std::max(x, o.x), t = std::max(y, o.y);
        float r = std::min(xMax(), o.xMax()), b = std::min(yMax(), o.yMax());
        return {l, t, std::max(0.f, r - l), std::max(0.f, b - t)};
    }
    bool operator==(const Rect&) const = default;
};

// Space kept inside (padding) or around (margin) a rectangle.
struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
};

}  // namespace sk
