// The display list: every rectangle drawn in one frame, in recording order. Complete after the GUI
// pass; a window client draws it in drawOrder(), tests search it and click what they find.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/gui/DrawItem.h"

namespace sk {

class DisplayList {
public:
    void clear() { items_.clear(); }
    int add(DrawItem item);
    DrawItem& at(int index) { return items_[static_cast<size_t>(index)]; }
    const std::vector<DrawItem>& items() const { return items_; }
    std::vector<DrawItem>& items() { return items_; }
    size_t size() const { return items_.size(); }

    // Back to front: widget canvases by sorting order, then immediate mode by depth (higher first) and
    // window order, each in recording order.
    std::vector<const DrawItem*> drawOrder(const std::vector<int>& windowOrder = {}) const;

    // The first visible item whose text (or its text without markup) equals `text`.
    const DrawItem* find(const std::string& text) const;
    const DrawItem* find(const std::string& text, DrawKind kind) const;
    std::vector<const DrawItem*> findAll(const std::string& text) const;
    // Visible items whose text contains `part`.
    std::vector<const DrawItem*> findContaining(const std::string& part) const;
    std::vector<const DrawItem*> ofKind(DrawKind kind) const;
    // Items whose rectangle equals `rect` (to a hundredth of a pixel).
    std::vector<const DrawItem*> withRect(const Rect& rect) const;
    const DrawItem* named(const std::string& controlName) const;
    // The topmost visible item under the point.
    const DrawItem* topmostAt(Vector2 point, const std::vector<int>& windowOrder = {}) const;

private:
    std::vector<DrawItem> items_;
};

}  // namespace sk
