// Widget: the base of every widget: template data, registration and bindings.
#include "platform/gui/Widget.h"

#include <nlohmann/json.hpp>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GuiService.h"

namespace sk {

void Widget::Deserialize(Fields& f) {
    Vector4 r;
    if (f.get("rect", r)) rect = {r.x, r.y, r.z, r.w};
    f.get("fill", fill);
    Vector4 c;
    if (f.get("color", c)) color = c;
    f.get("raycastTarget", raycastTarget);
}

void Widget::Awake() {
    world().system<Gui>().addWidget(this);
}

void Widget::OnDestroy() {
    if (Gui* g = world().findSystem<Gui>()) g->removeWidget(this);
}

void Widget::setScreenPoint(Vector2 p) {
    // Offsets are kept relative to the nearest widget above, as drawn in the last frame.
    Vector2 origin{0, 0};
    for (GameObject* up = gameObject()->parentObject(); up; up = up->parentObject()) {
        Widget* w = up->GetComponent<Widget>();
        if (!w) continue;
        if (w->role() != Role::Canvas) origin = w->screenRect().position();
        break;
    }
    const float height = static_cast<float>(world().system<Display>().height());
    rect.x = p.x - origin.x - rect.width / 2;
    rect.y = (height - p.y) - origin.y - rect.height / 2;
}

void Widget::readBindings(Fields& f, const char* key, std::vector<WidgetBinding>& out) {
    size_t n = f.arraySize(key);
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
