// Display list queries and draw order.
#include "platform/gui/DisplayList.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace sk {

// Stores draw items in the order they were recorded, sorts them for drawing and answers searches
// over them. Searches walk the recorded order, except topmostAt, which walks drawOrder backwards.
// Text searches accept a match on either the raw text or the text with its rich-text tags
// stripped. Results point into the item vector, so a later add can leave them dangling.
const char* drawKindName(DrawKind kind) {
    switch (kind) {
        case DrawKind::Label:
            return "label";
        case DrawKind::Box:
            return "box";
        case DrawKind::Button:
            return "button";
        case DrawKind::Texture:
            return "texture";
        case DrawKind::TextField:
            return "textfield";
        case DrawKind::Window:
            return "window";
        case DrawKind::ScrollView:
            return "scrollview";
        case DrawKind::Panel:
            return "panel";
        case DrawKind::Text:
            return "text";
        case DrawKind::Image:
            return "image";
        case DrawKind::Slider:
            return "slider";
        case DrawKind::InputField:
            return "inputfield";
        case DrawKind::WidgetButton:
            return "widgetbutton";
        case DrawKind::TouchStick:
            return "touchstick";
        case DrawKind::TouchButton:
            return "touchbutton";
    }
    // Reached only by a value without a case; having no default lets compilers warn when a new
    // kind is not named here.
    return "?";
}

// Names must match exactly, case included; out is left untouched when none does.
bool parseTextAnchor(std::string_view t, TextAnchor& out) {
    static const std::pair<const char*, TextAnchor> names[] = {
        {"UpperLeft", TextAnchor::UpperLeft},       {"UpperCenter", TextAnchor::UpperCenter},
        {"UpperRight", TextAnchor::UpperRight},     {"MiddleLeft", TextAnchor::MiddleLeft},
        {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
        {"LowerLeft", TextAnchor::LowerLeft},       {"LowerCenter", TextAnchor::LowerCenter},
        {"LowerRight", TextAnchor::LowerRight},
    };
    for (auto& [n, a] : names)
        if (t == n) return out = a, true;
    return false;
}

// Drops opening and closing tags of the names listed here, brackets included, and keeps the text
// between them. Pairing is not checked, so a lone closing tag goes too.
std::string stripRichText(const std::string& text) {
    static const char* tags[] = {"b", "i", "size", "color", "material", "quad"};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            // Without a closing bracket the '<' is ordinary text and falls through to the copy
            // below.
            size_t close = text.find('>', i);
            if (close != std::string::npos) {
                std::string_view inner(text.data() + i + 1, close - i - 1);
                if (!inner.empty() && inner[0] == '/') inner.remove_prefix(1);
                bool known = false;
                for (const char* t : tags) {
                    std::string_view tv(t);
                    // The name must fill the tag or be followed by '=': size=20 matches size, but
                    // bold does not match b.
                    if (inner.substr(0, tv.size()) == tv &&
                        (inner.size() == tv.size() || inner[tv.size()] == '=')) {
                        known = true;
                        break;
                    }
                }
                if (known) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // Copies one character, not the whole unknown tag, so a known tag starting inside it is
        // still found.
        out += text[i++];
    }
    return out;
}

std::string DrawItem::plainText() const {
    return richText ? stripRichText(text) : text;
}

int DisplayList::add(DrawItem item) {
    // The sequence is the item's index, the same number add returns; a value set by the caller is
    // overwritten.
    item.sequence = static_cast<int>(items_.size());
    items_.push_back(std::move(item));
    return static_cast<int>(items_.size()) - 1;
}

std::vector<const DrawItem*> DisplayList::drawOrder(const std::vector<int>& windowOrder) const {
    // Items outside windows rank 0, unlisted windows 1, listed ones from 2 by position: for an
    // order of {7, 3}, window 7 gets 2 and window 3 gets 3, so later entries end up on top.
    auto windowRank = [&](int id) {
        if (id == DrawItem::kNoWindow) return 0;
        auto it = std::find(windowOrder.begin(), windowOrder.end(), id);
        return it == windowOrder.end() ? 1 : 2 + static_cast<int>(it - windowOrder.begin());
    };
    std::vector<const DrawItem*> out;
    out.reserve(items_.size());
    for (auto& i : items_)
        out.push_back(&i);
    // The sort must be stable: items with equal keys keep their recorded order, so the later one
    // is drawn over the earlier.
    std::stable_sort(out.begin(), out.end(), [&](const DrawItem* a, const DrawItem* b) {
        auto key = [&](const DrawItem* i) {
            // Widgets come first and so lie beneath everything else, ordered by canvas. For the
            // rest the depth is negated: depth 5 gives -5 and sorts before depth 0, which is drawn
            // over it.
            return i->isWidget() ? std::make_tuple(0, i->canvasOrder, 0)
                                 : std::make_tuple(1, -i->depth, windowRank(i->window));
        };
        return key(a) < key(b);
    });
    return out;
}

// Returns the first visible match as recorded, which need not be the topmost one.
const DrawItem* DisplayList::find(const std::string& text) const {
    for (auto& i : items_)
        if (i.visible() && (i.text == text || i.plainText() == text)) return &i;
    return nullptr;
}

const DrawItem* DisplayList::find(const std::string& text, DrawKind kind) const {
    for (auto& i : items_)
        if (i.kind == kind && i.visible() && (i.text == text || i.plainText() == text)) return &i;
    return nullptr;
}

std::vector<const DrawItem*> DisplayList::findAll(const std::string& text) const {
    std::vector<const DrawItem*> out;
    for (auto& i : items_)
        if (i.visible() && (i.text == text || i.plainText() == text)) out.push_back(&i);
    return out;
}

std::vector<const DrawItem*> DisplayList::findContaining(const std::string& part) const {
    std::vector<const DrawItem*> out;
    // The stripped text also finds a phrase that tags interrupt in the raw text. An empty part
    // matches every visible item.
    for (auto& i : items_)
        if (i.visible() &&
            (i.text.find(part) != std::string::npos || i.plainText().find(part) != std::string::npos))
            out.push_back(&i);
    return out;
}

std::vector<const DrawItem*> DisplayList::ofKind(DrawKind kind) const {
    std::vector<const DrawItem*> out;
    // Unlike the text searches, this includes items that are not visible.
    for (auto& i : items_)
        if (i.kind == kind) out.push_back(&i);
    return out;
}

std::vector<const DrawItem*> DisplayList::withRect(const Rect& r) const {
    // Compares with a tolerance, since scaled or centred rectangles rarely come out exactly equal
    // in floats.
    auto near = [](float a, float b) { return std::fabs(a - b) < 0.01f; };
    std::vector<const DrawItem*> out;
    for (auto& i : items_)
        if (near(i.rect.x, r.x) && near(i.rect.y, r.y) && near(i.rect.width, r.width) &&
            near(i.rect.height, r.height))
            out.push_back(&i);
    return out;
}

const DrawItem* DisplayList::named(const std::string& controlName) const {
    for (auto& i : items_)
        if (i.controlName == controlName) return &i;
    return nullptr;
}

const DrawItem* DisplayList::topmostAt(Vector2 p, const std::vector<int>& windowOrder) const {
    auto order = drawOrder(windowOrder);
    // Goes from the last drawn item back, so the first hit is the topmost. The clip must contain
    // the point too, or the cut-off part of an item would count as hit.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->rect.contains(p) && (*it)->clip.contains(p)) return *it;
    return nullptr;
}

}  // namespace sk
