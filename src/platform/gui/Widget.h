// Widget: the base of every component of the widget tree. Its rectangle is relative to the nearest
// widget above it, in that widget's pixels; the object's local scale scales it about its centre. A
// canvas covers the screen and lays its widgets out in a reference area (1280x720 unless it says
// otherwise) scaled uniformly to fit the window and centred in it. A widget anchored to window edges
// keeps its distance to those edges instead, so a bar at the top stays at the top of a taller window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Message.h"
#include "platform/gui/DisplayList.h"
#include "platform/gui/Rect.h"

namespace sk {

class Gui;

// A named message sent to an object of the scene when a widget acts ("onClick" in template data:
// [{"target": "Path/To/Object", "message": "SetScreen", "argument": 1}]).
struct WidgetBinding {
    Ref<GameObject> target;  // none: the widget's own object
    std::string message;
    MessageArg argument;
    bool passValue = false;  // send the widget's value (text or number) instead of `argument`
};

// Which edges a widget keeps its distance to when its parent's area is larger than the area its
// rectangle was laid out in (a window of another shape than the canvas's reference resolution).
// Centre follows the scaled reference area; Start is the left or top edge, End the right or bottom.
struct WidgetAnchor {
    enum class Edge { Centre, Start, End };
    Edge horizontal = Edge::Centre, vertical = Edge::Centre;
    bool operator==(const WidgetAnchor&) const = default;
};
// "center", "top", "bottom", "left", "right", "topLeft", "topRight", "bottomLeft", "bottomRight".
bool parseWidgetAnchor(const std::string& name, WidgetAnchor& out);

class Widget : public Component {
public:
    // What the tree walk needs to know without asking each component's type.
    enum class Role { Plain, Canvas, Container, Touch };
    virtual Role role() const { return Role::Plain; }

    Rect rect{0, 0, 100, 30};
    bool fill = false;  // covers its parent's rectangle; `rect` is then ignored
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    WidgetAnchor anchor;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void OnDestroy() override;

    // Adds this widget's items for a frame; `area` is its absolute rectangle.
    virtual void record(DisplayList& list, const Rect& area, const DrawItem& base) {
        (void)list, (void)area, (void)base;
    }
    // The rectangle it had in the last recorded frame (empty before).
    const Rect& screenRect() const { return screenRect_; }
    // Screen pixels per pixel of `rect` in the last recorded frame (1 before).
    Vector2 layoutScale() const { return layoutScale_; }
    // Moves the widget so that its centre sits at a screen point given from the bottom-left corner
    // (as a camera's screen points are), keeping its size.
    void setScreenPoint(Vector2 bottomLeftPoint);

protected:
    static void readBindings(Fields& f, const char* key, std::vector<WidgetBinding>& out);
    void fire(const std::vector<WidgetBinding>& bindings, const MessageArg& value);

private:
    friend class Gui;
    Rect screenRect_;
    // Where `rect`'s origin was on the screen in the last frame, and how much it was scaled.
    Vector2 layoutOrigin_{0, 0};
    Vector2 layoutScale_{1, 1};
    bool placed_ = false;
};

}  // namespace sk
