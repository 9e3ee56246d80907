// Widget: the base of every widget: template data, registration and bindings.
#include "platform/gui/Widget.h"

#include <nlohmann/json.hpp>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Display.h"
#include "platform/gui/GuiService.h"

namespace sk {

// Gives widgets their shared template fields, their registration with the GUI and their message
// bindings. Awake enters a widget in the GUI's lists and OnDestroy takes it out again, so the
// frame walk finds it only between the two. The walk stores an origin and a scale in the widget,
// and setScreenPoint works backwards from them to a `rect` that the next walk will place at the
// wanted point.
bool parseWidgetAnchor(const std::string& name, WidgetAnchor& out) {
    using E = WidgetAnchor::Edge;
    // The horizontal edge comes first, then the vertical: "top" is centred across and held to the
    // start, which is the upper edge.
    static const std::pair<const char*, WidgetAnchor> kNames[] = {
        {"center", {E::Centre, E::Centre}}, {"top", {E::Centre, E::Start}},
        {"bottom", {E::Centre, E::End}},    {"left", {E::Start, E::Centre}},
        {"right", {E::End, E::Centre}},     {"topLeft", {E::Start, E::Start}},
        {"topRight", {E::End, E::Start}},   {"bottomLeft", {E::Start, E::End}},
        {"bottomRight", {E::End, E::End}},
    };
    for (const auto& [n, a] : kNames)
        if (name == n) {
            out = a;
            return true;
        }
    return false;
}

void Widget::Deserialize(Fields& f) {
    Vector4 r;
    if (f.get("rect", r)) rect = {r.x, r.y, r.z, r.w};
    f.get("fill", fill);
    Vector4 c;
    if (f.get("color", c)) color = c;
    f.get("raycastTarget", raycastTarget);
    if (f.has("anchor")) {
        std::string a;
        if (f.get("anchor", a) && !parseWidgetAnchor(a, anchor))
            f.error("anchor",
                    "expected center, top, bottom, left, right, topLeft, topRight, bottomLeft or "
                    "bottomRight");
    }
}

void Widget::Awake() {
    world().system<Gui>().addWidget(this);
}

void Widget::OnDestroy() {
    // Looks the GUI up without requiring it, so a world that has none is no obstacle to destroying
    // a widget.
    if (Gui* g = world().findSystem<Gui>()) g->removeWidget(this);
}

void Widget::setScreenPoint(Vector2 p) {
    // The offsets are undone the way the last frame placed the rectangle: from the origin its parent
    // gave it, in the parent's pixels.
    Vector2 origin = layoutOrigin_, scale = layoutScale_;
    if (!placed_) {
        // Not drawn yet: placed as a widget of the nearest one above would be.
        for (GameObject* up = gameObject()->parentObject(); up; up = up->parentObject()) {
            Widget* w = up->GetComponent<Widget>();
            if (!w) continue;
            if (w->role() == Role::Canvas) {
                // Children of a canvas start at its scaled reference area, which may be smaller
                // than the window, so the canvas's own screen rectangle would give the wrong
                // origin.
                const Display& d = world().system<Display>();
                const CanvasPlacement c = placeCanvas(static_cast<const Canvas*>(w)->referenceResolution,
                                                      {float(d.width()), float(d.height())});
                origin = c.area.position();
                scale = {c.scale, c.scale};
            } else {
                origin = w->screenRect().position();
                scale = w->layoutScale();
            }
            break;
        }
    }
    const float height = static_cast<float>(world().system<Display>().height());
    // A scale of 0 counts as 1, to keep the divisions below finite.
    const Vector2 s{scale.x != 0 ? scale.x : 1, scale.y != 0 ? scale.y : 1};
    rect.x = (p.x - origin.x) / s.x - rect.width / 2;
    // The point has y up and the layout y down, hence the flip. With a display 720 high, origin 0,
    // scale 2 and a height of 30, p.y = 620 gives 100 / 2 - 15 = 35.
    rect.y = ((height - p.y) - origin.y) / s.y - rect.height / 2;
}

void Widget::readBindings(Fields& f, const char* key, std::vector<WidgetBinding>& out) {
    size_t n = f.arraySize(key);
    // A missing key is allowed. A value that is not a list is an error, and `out` then keeps what
    // it had.
    if (f.has(key) && !f.json()[key].is_array()) {
        f.error(key, "expected a list of {target, message, argument}");
        return;
    }
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        Fields e = f.element(key, i);
        WidgetBinding& b = out[i];
        if (!e.get("message", b.message) || b.message.empty()) e.error("message", "expected a message name");
        e.getRef("target", b.target);
        e.get("passValue", b.passValue);
        if (e.has("argument")) {
            const auto& a = e.json()["argument"];
            // Integers must be tested first, since is_number also holds for them: 1 is sent as an
            // int, 1.5 as a float.
            if (a.is_number_integer())
                b.argument = a.get<int>();
            else if (a.is_number())
                b.argument = a.get<float>();
            else if (a.is_string())
                b.argument = a.get<std::string>();
            else if (!a.is_null())
                e.error("argument", "expected a number or a text");
        }
    }
}

void Widget::fire(const std::vector<WidgetBinding>& bindings, const MessageArg& value) {
    for (const auto& b : bindings) {
        GameObject* target = b.target ? b.target.get() : gameObject();
        if (!target) {
            log().warning("Widget on \"" + gameObject()->name + "\": the target of \"" + b.message +
                          "\" is gone");
            continue;
        }
        target->SendMessage(b.message, b.passValue ? value : b.argument);
    }
}

}  // namespace sk
