// The automatic layout behind GUILayout: controls and groups are recorded as a tree during the GUI
// pass and placed when their area closes; the rectangles are then written into the display list.
// Clicks on laid-out controls are tested against the rectangles of the previous frame.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/gui/DisplayList.h"
#include "platform/gui/GUILayoutOption.h"
#include "platform/gui/GUIStyle.h"

namespace sk {

class LayoutTree {
public:
    struct Sizing {
        float fixedW = -1, fixedH = -1;
        float minW = 0, minH = 0;
        float maxW = 1e9f, maxH = 1e9f;
        bool stretchW = false, stretchH = false;
    };
    static Sizing sizing(const GUIStyle* style, std::initializer_list<GUILayoutOption> options);

    void clear() { nodes_.clear(); }
    // A root: a vertical group filling `rect` (absolute) inside `padding`.
    int addRoot(Rect rect, RectOffset padding);
    int beginGroup(int parent, bool horizontal, const GUIStyle* style, Sizing sizing, int backgroundItem);
    int beginScroll(int parent, Vector2 scroll, const GUIStyle* style, Sizing sizing, int backgroundItem,
                    int controlId);
    void addLeaf(int parent, Vector2 natural, const GUIStyle& style, Sizing sizing, int item, int controlId);
    void addSpace(int parent, float pixels);
    void addFlexible(int parent);
    // An item drawn with GUI.* inside a laid-out scroll view: its rectangle is relative to the content.
    void addAnchored(int node, int item, Rect relative, int controlId);

    struct Placed {
        int controlId;
        Rect rect;
        Rect clip;
        Vector2 contentSize;  // scroll views: the size of what they hold
    };
    // Places the root's tree and writes the rectangles and clips into `list`.
    void resolve(int root, DisplayList& list, Rect clip, const std::function<void(const Placed&)>& report);

    bool isScroll(int node) const { return nodes_[static_cast<size_t>(node)].type == Type::Scroll; }

private:
    enum class Type { Leaf, Space, Flexible, Group, Scroll };
    struct Node {
        Type type = Type::Leaf;
        bool horizontal = false;
        Sizing size;
        Vector2 natural{0, 0};
        RectOffset margin, padding;
        float space = 0;
        std::vector<int> items;
        int controlId = 0;
        std::vector<int> children;
        struct Anchor {
            int item;
            Rect rel;
            int controlId;
        };
        std::vector<Anchor> anchored;
        Vector2 scroll{0, 0};
        Rect rect;
        Vector2 content{0, 0};
    };
    int add(int parent, Node n);
    Vector2 measure(int node);
    Vector2 outer(const Node& n) const;
    void place(int node, Rect rect, Rect clip, DisplayList& list,
               const std::function<void(const Placed&)>& report);
    void placeChildren(Node& n, Rect inner, Rect clip, DisplayList& list,
                       const std::function<void(const Placed&)>& report);
    std::vector<Node> nodes_;
};

}  // namespace sk
