// Automatic layout: measure bottom-up, then place top-down along each group's axis.
#include "platform/gui/LayoutTree.h"

#include <algorithm>

namespace sk {

// Builds a tree of groups, scroll views, leaves and spaces during the pass, then turns it into
// rectangles in one go. The add and begin calls append nodes and hand out indices, which later
// calls use as parents; resolve then measures sizes from the children up and places from the root
// down, writing into the display list items the nodes refer to. Nodes live in one vector, so
// indices stay valid as it grows while references do not. Options are applied after the style and
// in order, so a later one wins.
LayoutTree::Sizing LayoutTree::sizing(const GUIStyle* style, std::initializer_list<GUILayoutOption> options) {
    Sizing s;
    if (style) {
        if (style->fixedWidth > 0) s.fixedW = style->fixedWidth;
        if (style->fixedHeight > 0) s.fixedH = style->fixedHeight;
        // A negative fixed size means none is set. Style sizes of 0 leave it so, whereas a Width
        // or Height option of 0 does fix the size at 0.
        s.stretchW = style->stretchWidth && s.fixedW < 0;
        s.stretchH = style->stretchHeight && s.fixedH < 0;
    }
    using T = GUILayoutOption::Type;
    for (const auto& o : options) {
        switch (o.type) {
            case T::Width:
                s.fixedW = std::max(0.f, o.value);
                s.stretchW = false;
                break;
            case T::Height:
                s.fixedH = std::max(0.f, o.value);
                s.stretchH = false;
                break;
            case T::MinWidth:
                s.minW = o.value;
                break;
            case T::MaxWidth:
                s.maxW = o.value;
                break;
            case T::MinHeight:
                s.minH = o.value;
                break;
            case T::MaxHeight:
                s.maxH = o.value;
                break;
            case T::ExpandWidth:
                s.stretchW = o.value != 0;
                break;
            case T::ExpandHeight:
                s.stretchH = o.value != 0;
                break;
        }
    }
    return s;
}

// A negative parent makes a root. The child is linked only after the push, since growing the
// vector may move the parent node.
int LayoutTree::add(int parent, Node n) {
    nodes_.push_back(std::move(n));
    int index = static_cast<int>(nodes_.size()) - 1;
    if (parent >= 0) nodes_[static_cast<size_t>(parent)].children.push_back(index);
    return index;
}

int LayoutTree::addRoot(Rect rect, RectOffset padding) {
    Node n;
    n.type = Type::Group;
    n.horizontal = false;
    // The root is placed at exactly this rectangle, whatever its measured size comes to.
    n.size.fixedW = rect.width;
    n.size.fixedH = rect.height;
    n.padding = padding;
    n.rect = rect;
    return add(-1, std::move(n));
}

// The style supplies only margin and padding here; its sizes count only if the caller put them in
// sizing. A negative backgroundItem means the group draws nothing itself.
int LayoutTree::beginGroup(int parent, bool horizontal, const GUIStyle* style, Sizing sizing,
                           int backgroundItem) {
    Node n;
    n.type = Type::Group;
    n.horizontal = horizontal;
    n.size = sizing;
    if (style) {
        n.margin = style->margin;
        n.padding = style->padding;
    }
    if (backgroundItem >= 0) n.items.push_back(backgroundItem);
    return add(parent, std::move(n));
}

// The scroll offset is stored now and applied in place, where it shifts the content but not the
// view's own rectangle.
int LayoutTree::beginScroll(int parent, Vector2 scroll, const GUIStyle* style, Sizing sizing,
                            int backgroundItem, int controlId) {
    Node n;
    n.type = Type::Scroll;
    n.size = sizing;
    n.scroll = scroll;
    n.controlId = controlId;
    if (style) {
        n.margin = style->margin;
        n.padding = style->padding;
    }
    if (backgroundItem >= 0) n.items.push_back(backgroundItem);
    return add(parent, std::move(n));
}

// The natural size is taken as given: the style's margin is kept around it, but its padding is not
// added here.
void LayoutTree::addLeaf(int parent, Vector2 natural, const GUIStyle& style, Sizing sizing, int item,
                         int controlId) {
    Node n;
    n.type = Type::Leaf;
    n.natural = natural;
    n.size = sizing;
    n.margin = style.margin;
    if (item >= 0) n.items.push_back(item);
    n.controlId = controlId;
    add(parent, std::move(n));
}

// The direction is not stored: the same pixels count along whichever axis the parent runs.
void LayoutTree::addSpace(int parent, float pixels) {
    Node n;
    n.type = Type::Space;
    n.space = pixels;
    add(parent, std::move(n));
}

void LayoutTree::addFlexible(int parent) {
    Node n;
    n.type = Type::Flexible;
    add(parent, std::move(n));
}

// The node must be a scroll view, because only that branch of place reads anchored items. They
// take no part in measuring and so do not enlarge the content.
void LayoutTree::addAnchored(int node, int item, Rect relative, int controlId) {
    nodes_[static_cast<size_t>(node)].anchored.push_back({item, relative, controlId});
}

Vector2 LayoutTree::outer(const Node& n) const {
    return {n.natural.x + n.margin.horizontal(), n.natural.y + n.margin.vertical()};
}

// Stores the size a node asks for in natural, children first, since a group's size is the sum of
// theirs along its axis and the largest of them across it. Margins are left out of the result and
// counted by the parent.
Vector2 LayoutTree::measure(int index) {
    Node& n = nodes_[static_cast<size_t>(index)];
    Vector2 want = n.natural;
    if (n.type == Type::Space) return n.natural = {n.space, n.space};
    if (n.type == Type::Flexible) return n.natural = {0, 0};
    if (n.type == Type::Group || n.type == Type::Scroll) {
        const bool h = n.type == Type::Group && n.horizontal;
        float along = 0, cross = 0;
        const Node* prev = nullptr;
        for (int ci : n.children) {
            measure(ci);
            const Node& c = nodes_[static_cast<size_t>(ci)];
            float cBefore = h ? c.margin.left : c.margin.top;
            float pAfter = prev ? (h ? prev->margin.right : prev->margin.bottom) : 0;
            // Neighbouring margins overlap rather than add up. In a row, children 50 and 30 wide
            // with margins of 4 on every side take 4 + 50 + 4 + 30 + 4 = 92 before padding.
            along += prev ? std::max(pAfter, cBefore) : cBefore;
            float cAlong = c.type == Type::Space ? c.space : (h ? c.natural.x : c.natural.y);
            along += cAlong;
            float cCross = c.type == Type::Space ? 0
                                                 : (h ? c.natural.y + c.margin.vertical()
                                                      : c.natural.x + c.margin.horizontal());
            cross = std::max(cross, cCross);
            prev = &c;
        }
        if (prev) along += h ? prev->margin.right : prev->margin.bottom;
        want = h ? Vector2{along, cross} : Vector2{cross, along};
        want += Vector2{n.padding.horizontal(), n.padding.vertical()};
        // Kept before the scroll view's own size replaces it: place needs the full content size,
        // padding included, to lay out and report what is scrolled.
        n.content = want;
        // A scroll view asks for no room of its own: it takes what it is given (stretching) or its
        // fixed size, and scrolls whatever does not fit.
        if (n.type == Type::Scroll) want = {n.padding.horizontal(), n.padding.vertical()};
        // A fixed size on a group is a least size: the group still grows to hold what it contains.
        if (n.type == Type::Group) {
            if (n.size.fixedW >= 0) want.x = std::max(want.x, n.size.fixedW);
            if (n.size.fixedH >= 0) want.y = std::max(want.y, n.size.fixedH);
        }
    }
    if (n.size.fixedW >= 0 && n.type != Type::Group) want.x = n.size.fixedW;
    if (n.size.fixedH >= 0 && n.type != Type::Group) want.y = n.size.fixedH;
    // The upper bound is raised to the minimum when the two conflict, because std::clamp requires
    // ordered bounds. With a minimum of 100 and a maximum of 50 the result is 100.
    want.x = std::clamp(want.x, n.size.minW, std::max(n.size.minW, n.size.maxW));
    want.y = std::clamp(want.y, n.size.minH, std::max(n.size.minH, n.size.maxH));
    return n.natural = want;
}

// Measuring must come first, as placing shares out the room left over by the natural sizes. The
// report is called for each placed node or anchored item with a nonzero control id, and for scroll
// views in any case.
void LayoutTree::resolve(int root, DisplayList& list, Rect clip,
                         const std::function<void(const Placed&)>& report) {
    measure(root);
    place(root, nodes_[static_cast<size_t>(root)].rect, clip, list, report);
}

void LayoutTree::place(int index, Rect rect, Rect clip, DisplayList& list,
                       const std::function<void(const Placed&)>& report) {
    Node& n = nodes_[static_cast<size_t>(index)];
    n.rect = rect;
    // A node's own items, such as a group's background, cover its whole rectangle and keep the
    // outer clip, even for a scroll view.
    for (int item : n.items) {
        list.at(item).rect = rect;
        list.at(item).clip = clip;
    }
    if (n.type == Type::Group) {
        Rect inner{rect.x + n.padding.left, rect.y + n.padding.top, rect.width - n.padding.horizontal(),
                   rect.height - n.padding.vertical()};
        placeChildren(n, inner, clip, list, report);
    } else if (n.type == Type::Scroll) {
        // Only what lies inside both the scroll view and the enclosing clip stays visible, so
        // nested views narrow each other.
        Rect view = clip.intersect(rect);
        Vector2 content = n.content;
        // The content area moves against the scroll offset and is at least as large as the view:
        // at y 100 and height 200, with offset 30 and content 500 high, it starts at 70 and is 500
        // high.
        Rect area{rect.x - n.scroll.x, rect.y - n.scroll.y, std::max(rect.width, content.x),
                  std::max(rect.height, content.y)};
        Rect inner{area.x + n.padding.left, area.y + n.padding.top, area.width - n.padding.horizontal(),
                   area.height - n.padding.vertical()};
        // Children of a scroll view stack vertically.
        bool wasH = n.horizontal;
        n.horizontal = false;
        placeChildren(n, inner, view, list, report);
        nodes_[static_cast<size_t>(index)].horizontal = wasH;
        Node& self = nodes_[static_cast<size_t>(index)];
        for (auto& a : self.anchored) {
            // Anchored rectangles count from the content's corner, without the padding, so they
            // scroll along with the laid-out children.
            Rect r = a.rel.translated(area.position());
            list.at(a.item).rect = r;
            list.at(a.item).clip = view;
            if (a.controlId) report({a.controlId, r, view, {}});
        }
        report({self.controlId, rect, clip, content});
        return;
    }
    if (n.controlId) report({n.controlId, rect, clip, {}});
}

// Works in two passes: the first adds up the natural sizes and margins to find the spare room, the
// second walks a cursor along the axis and hands that room out.
void LayoutTree::placeChildren(Node& parent, Rect inner, Rect clip, DisplayList& list,
                               const std::function<void(const Placed&)>& report) {
    const bool h = parent.horizontal && parent.type == Type::Group;
    const std::vector<int> children = parent.children;  // `parent` may move while children are placed
    const float innerAlong = h ? inner.width : inner.height;
    const float innerCross = h ? inner.height : inner.width;

    float total = 0;
    int flexible = 0;
    std::vector<int> stretchers;
    const Node* prev = nullptr;
    for (int ci : children) {
        const Node& c = nodes_[static_cast<size_t>(ci)];
        float before = h ? c.margin.left : c.margin.top;
        // Must overlap margins just as measure does, or the spare room would not match the sizes
        // asked for.
        total += prev ? std::max(h ? prev->margin.right : prev->margin.bottom, before) : before;
        total += c.type == Type::Space ? c.space : (h ? c.natural.x : c.natural.y);
        if (c.type == Type::Flexible) ++flexible;
        bool fixed = (h ? c.size.fixedW : c.size.fixedH) >= 0;
        bool stretch = h ? c.size.stretchW : c.size.stretchH;
        if ((c.type == Type::Leaf || c.type == Type::Group || c.type == Type::Scroll) && stretch && !fixed)
            stretchers.push_back(ci);
        prev = &c;
    }
    if (prev) total += h ? prev->margin.right : prev->margin.bottom;
    // Never negative: children that need more than the group has keep their size and run past its
    // edge.
    const float extra = std::max(0.f, innerAlong - total);

    // Flexible space takes all spare room; without any, stretching controls share it.
    auto extraFor = [&](int ci) -> float {
        if (extra <= 0) return 0;
        const Node& c = nodes_[static_cast<size_t>(ci)];
        if (flexible > 0) return c.type == Type::Flexible ? extra / static_cast<float>(flexible) : 0;
        if (std::find(stretchers.begin(), stretchers.end(), ci) == stretchers.end()) return 0;
        float share = extra / static_cast<float>(stretchers.size());
        float natural = h ? c.natural.x : c.natural.y;
        float maxSize = h ? c.size.maxW : c.size.maxH;
        // A share is capped by the maximum size and the rest is not passed on: with 200 spare for
        // two stretchers of 50, one limited to 120 grows by 70 and the other by 100. The outer max
        // keeps a child from shrinking when its minimum exceeds its maximum.
        return std::max(0.f, std::min(natural + share, maxSize) - natural);
    };

    float cursor = h ? inner.x : inner.y;
    prev = nullptr;
    for (int ci : children) {
        const Node c = nodes_[static_cast<size_t>(ci)];  // a copy: placing may not add nodes, but be safe
        float before = h ? c.margin.left : c.margin.top;
        cursor += prev ? std::max(h ? prev->margin.right : prev->margin.bottom, before) : before;
        float along = (c.type == Type::Space ? c.space : (h ? c.natural.x : c.natural.y)) + extraFor(ci);
        float crossMargin0 = h ? c.margin.top : c.margin.left;
        float crossMargins = h ? c.margin.vertical() : c.margin.horizontal();
        bool crossStretch =
            (h ? c.size.stretchH : c.size.stretchW) && (h ? c.size.fixedH : c.size.fixedW) < 0;
        float cross = c.type == Type::Space || c.type == Type::Flexible ? 0 : (h ? c.natural.y : c.natural.x);
        if (crossStretch || c.type == Type::Group) {
            float avail = innerCross - crossMargins;
            // Across the axis a stretching child fills the group less its own margins, but never
            // drops below its natural size.
            if (crossStretch) cross = std::max(cross, avail);
        }
        float crossStart = (h ? inner.y : inner.x) + crossMargin0;
        Rect r = h ? Rect{cursor, crossStart, along, cross} : Rect{crossStart, cursor, cross, along};
        // Spaces only advance the cursor; they have nothing to draw or report.
        if (c.type != Type::Space && c.type != Type::Flexible) place(ci, r, clip, list, report);
        cursor += along;
        // Points into the node vector, not at the copy, which ends with this iteration.
        prev = &nodes_[static_cast<size_t>(ci)];
    }
}

}  // namespace sk
