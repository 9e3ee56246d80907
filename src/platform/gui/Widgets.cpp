// The widget components: template data, values, and the items each adds to the display list.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/gui/Button.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUIStyle.h"
#include "platform/gui/Gui.h"
#include "platform/gui/Image.h"
#include "platform/gui/InputField.h"
#include "platform/gui/Panel.h"
#include "platform/gui/ScrollContent.h"
#include "platform/gui/Slider.h"
#include "platform/gui/Text.h"
#include "platform/gui/TouchButton.h"
#include "platform/gui/TouchStick.h"
#include "platform/input/Input.h"

namespace sk {

// --- Widget ---

void Widget::Deserialize(Fields& f) {
    // Reading into a temporary means rect changes only when the read succeeds. Color below is
    // handled the same way.
    Vector4 r;
    if (f.get("rect", r)) rect = {r.x, r.y, r.z, r.w};
    f.get("fill", fill);
    Vector4 c;
    if (f.get("color", c)) color = c;
    f.get("raycastTarget", raycastTarget);
}

void Widget::Awake() { world().system<Gui>().addWidget(this); }

// The Gui is looked up with findSystem and checked for null, so a widget destroyed when the world
// has no Gui simply skips the removal.
void Widget::OnDestroy() {
    if (Gui* g = world().findSystem<Gui>()) g->removeWidget(this);
}

// Takes a point measured from the bottom-left corner, y up, and centers the widget on it by
// rewriting rect, whose y grows downward. On a 720 pixel high display, a 40 by 20 widget with no
// parent set to (100, 700) gets x = 100 - 20 = 80 and y = 20 - 10 = 10.
void Widget::setScreenPoint(Vector2 p) {
    // Offsets are kept relative to the nearest widget above, as drawn in the last frame.
    Vector2 origin{0, 0};
    // Ancestors without a Widget are passed over and the first one that has it ends the search. If
    // that one is a Canvas, the origin stays (0, 0).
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

// A key that is present but not a list is reported, and the function returns before out is
// touched.
void Widget::readBindings(Fields& f, const char* key, std::vector<WidgetBinding>& out) {
    size_t n = f.arraySize(key);
    if (f.has(key) && !f.json()[key].is_array()) {
        f.error(key, "expected a list of {target, message, argument}");
        return;
    }
    // The vector gets its final size before the loop, so the reference b taken in each pass stays
    // valid.
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        Fields e = f.element(key, i);
        WidgetBinding& b = out[i];
        if (!e.get("message", b.message) || b.message.empty()) e.error("message", "expected a message name");
        e.getRef("target", b.target);
        e.get("passValue", b.passValue);
        if (e.has("argument")) {
            const auto& a = e.json()["argument"];
            // The integer test has to come first, because is_number is also true for integers: 3
            // is stored as an int, 3.0 as a float. A null leaves the argument as it is, and a
            // boolean, list or object is an error.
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

// Sends each binding's message in list order. A binding without a target goes to the widget's own
// object; when no object can be found, a warning is logged and the remaining bindings still run.
void Widget::fire(const std::vector<WidgetBinding>& bindings, const MessageArg& value) {
    for (const auto& b : bindings) {
        GameObject* target = b.target ? b.target.get() : gameObject();
        if (!target) {
            log().warning("Widget on \"" + gameObject()->name + "\": the target of \"" + b.message + "\" is gone");
            continue;
        }
        // With passValue set, the receiver gets the caller's live value and the argument stored in
        // the binding is ignored.
        target->SendMessage(b.message, b.passValue ? value : b.argument);
    }
}

// --- Canvas, Panel, Image, Text ---

void Canvas::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("sortingOrder", sortingOrder);
}

void Panel::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("sprite", sprite);
}

void Panel::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    // Starting from a copy of base keeps whatever the caller already filled in; only the fields
    // assigned below are replaced. The other record methods build their items the same way.
    DrawItem i = base;
    i.kind = DrawKind::Panel;
    i.rect = area;
    i.texture = sprite;
    i.color = color;
    i.raycastTarget = raycastTarget;
    list.add(std::move(i));
}

void Image::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("sprite", sprite);
}

void Image::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    DrawItem i = base;
    i.kind = DrawKind::Image;
    i.rect = area;
    i.texture = sprite;
    i.color = color;
    i.raycastTarget = raycastTarget;
    list.add(std::move(i));
}

void Text::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("text", text);
    f.get("fontSize", fontSize);
    f.get("font", font);
    f.get("richText", richText);
    if (f.has("alignment")) {
        std::string a;
        // The name is parsed only once the value has been read as a string, so this error concerns
        // an unknown name.
        if (f.get("alignment", a) && !parseTextAnchor(a, alignment))
            f.error("alignment", "expected UpperLeft, UpperCenter, ... or LowerRight");
    }
}

void Text::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    DrawItem i = base;
    i.kind = DrawKind::Text;
    i.rect = area;
    i.text = text;
    i.textColor = color;
    i.color = color;
    i.fontSize = fontSize;
    i.font = font;
    i.alignment = alignment;
    i.richText = richText;
    i.raycastTarget = raycastTarget;
    list.add(std::move(i));
}

// --- Slider ---

float Slider::clampValue(float v) const {
    // The bounds may be given in either order: 10 to 0 works as 0 to 10. Sorting them is required,
    // since std::clamp has undefined behavior when the low bound is above the high one.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // NaN fails every comparison and would pass through std::clamp unchanged, so it is replaced
    // with the low bound first.
    if (!(v == v)) v = lo;  // NaN
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

// Applies the same limits as setValue but runs neither the listeners nor the bindings.
void Slider::setValueWithoutNotify(float v) { value_ = clampValue(v); }

void Slider::setValue(float v) {
    float next = clampValue(v);
    // The comparison uses the clamped value, so asking for 15 on a 0 to 10 slider that already
    // stands at 10 notifies nobody.
    if (next == value_) return;
    value_ = next;
    // Looping over a copy lets a listener add or remove listeners without breaking the iteration.
    // value_ is read again for each call, so if one listener sets another value, those after it
    // and the bindings receive the newer one.
    for (auto& l : std::vector(onValueChanged)) l(value_);
    fire(bindings_, value_);
}

// The current value is pulled into the new range silently: a value of 8 becomes 5 when the range
// changes to 0 to 5, and no listener hears of it.
void Slider::setRange(float minV, float maxV) {
    minValue = minV;
    maxValue = maxV;
    value_ = clampValue(value_);
}

void Slider::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("minValue", minValue);
    f.get("maxValue", maxValue);
    f.get("wholeNumbers", wholeNumbers);
    f.get("interactable", interactable);
    // The range and wholeNumbers must be read before this point because clampValue depends on
    // them. Starting from value_ means that data without a value still gets the current one fitted
    // to the new range.
    float v = value_;
    f.get("value", v);
    value_ = clampValue(v);
    readBindings(f, "onValueChanged", bindings_);
    // Slider bindings send the slider's value whatever the data says, so an argument given there
    // has no effect.
    for (auto& b : bindings_) b.passValue = true;
}

void Slider::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    DrawItem i = base;
    i.kind = DrawKind::Slider;
    i.rect = area;
    i.color = color;
    i.value = value_;
    i.minValue = minValue;
    i.maxValue = maxValue;
    i.enabled = interactable;
    i.raycastTarget = raycastTarget;
    list.add(std::move(i));
}

// --- InputField ---

void InputField::setText(const std::string& t) {
    std::string next = t;
    // The limit counts UTF-8 characters, not bytes, and a limit of 0 or less means no limit.
    if (characterLimit > 0 && utf8Count(next) > static_cast<size_t>(characterLimit)) {
        size_t count = 0, cut = 0;
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut lands on
        // the first byte of the character after the last one allowed. With a limit of 2, "aéb"
        // takes four bytes; the loop stops at b with cut = 3 and keeps "aé" whole.
        for (; cut < next.size(); ++cut)
            if ((static_cast<unsigned char>(next[cut]) & 0xC0) != 0x80 && count++ == static_cast<size_t>(characterLimit))
                break;
        next.resize(cut);
    }
    // Text typed past the limit is cut back to what was there, so it ends here and no listener
    // runs.
    if (next == text_) return;
    text_ = next;
    for (auto& l : std::vector(onValueChanged)) l(text_);
}

bool InputField::isFocused() const {
    Gui* g = world().findSystem<Gui>();
    return g && g->focusedWidget() == this;
}

void InputField::activate() {
    if (interactable) world().system<Gui>().setFocusedWidget(this);
}

// The focus check matters: without it, deactivating one field would take the focus away from
// another widget.
void InputField::deactivate() {
    if (isFocused()) world().system<Gui>().setFocusedWidget(nullptr);
}

void InputField::type(const std::string& characters) {
    if (contentType == ContentType::IntegerNumber) {
        std::string digits;
        // A minus is accepted only as the very first character, which needs both the stored text
        // and the digits gathered so far to be empty. Typing "-1-2" into an empty field gives
        // "-12". The filter applies to typing only; setText does not use it.
        for (char c : characters)
            if ((c >= '0' && c <= '9') || (c == '-' && text_.empty() && digits.empty())) digits += c;
        setText(text_ + digits);
        return;
    }
    setText(text_ + characters);
}

void InputField::backspace() {
    std::string t = text_;
    // Removes bytes from the end until a byte that starts a character has gone, so a two-byte "é"
    // disappears in one step. On empty text nothing changes and setText returns without notifying.
    while (!t.empty()) {
        unsigned char c = static_cast<unsigned char>(t.back());
        t.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
    setText(t);
}

// Listeners run before the bindings, and the focus is left as it is.
void InputField::endEdit() {
    for (auto& l : std::vector(onEndEdit)) l(text_);
    fire(endEditBindings_, text_);
}

void InputField::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    std::string t;
    // Loading assigns text_ directly instead of calling setText, so onValueChanged listeners do
    // not run.
    if (f.get("text", t)) text_ = t;
    f.get("placeholder", placeholder);
    f.get("characterLimit", characterLimit);
    f.get("interactable", interactable);
    f.get("fontSize", fontSize);
    if (f.has("contentType")) {
        std::string c;
        if (f.get("contentType", c)) {
            if (c == "Standard") contentType = ContentType::Standard;
            else if (c == "Password") contentType = ContentType::Password;
            else if (c == "IntegerNumber") contentType = ContentType::IntegerNumber;
            else f.error("contentType", "expected Standard, Password or IntegerNumber");
        }
    }
    readBindings(f, "onEndEdit", endEditBindings_);
    for (auto& b : endEditBindings_) b.passValue = true;
}

void InputField::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    DrawItem i = base;
    i.kind = DrawKind::InputField;
    i.rect = area;
    i.color = color;
    i.fontSize = fontSize;
    // A password is recorded as one asterisk per character, so the display item holds its length
    // but not its text.
    i.text = contentType == ContentType::Password ? std::string(utf8Count(text_), '*') : text_;
    i.focused = isFocused();
    i.enabled = interactable;
    i.raycastTarget = raycastTarget;
    list.add(i);
    if (text_.empty() && !placeholder.empty()) {
        DrawItem p = base;
        p.kind = DrawKind::Text;
        p.rect = area;
        p.text = placeholder;
        p.textColor = {0.5f, 0.5f, 0.5f, 1};
        p.fontSize = fontSize;
        // The placeholder is a second item over the same area. Keeping it out of raycasts leaves
        // the pointer to the field's own item.
        p.raycastTarget = false;
        list.add(std::move(p));
    }
}

// --- Button ---

void Button::click() {
    // A click on a button that is disabled, inactive or not interactable is dropped here, whoever
    // makes the call.
    if (!interactable || !isActiveAndEnabled()) return;
    for (auto& l : std::vector(onClick)) l();
    // A button has no value to report, so bindings normally send their stored argument; one with
    // passValue set sends an empty argument.
    fire(bindings_, {});
}

void Button::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("interactable", interactable);
    readBindings(f, "onClick", bindings_);
}

void Button::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    DrawItem i = base;
    i.kind = DrawKind::WidgetButton;
    i.rect = area;
    i.color = color;
    i.enabled = interactable;
    i.raycastTarget = raycastTarget;
    list.add(std::move(i));
}

// --- ScrollContent ---

void ScrollContent::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("spacing", spacing);
    f.get("padding", padding);
    f.get("scroll", scroll);
    f.get("horizontal", horizontal);
}

// --- Touch controls ---

void TouchStick::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("horizontalAxis", horizontalAxis);
    f.get("verticalAxis", verticalAxis);
    f.get("range", range);
}

void TouchStick::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    DrawItem i = base;
    i.kind = DrawKind::TouchStick;
    i.rect = area;
    i.color = color;
    // The stick's two coordinates travel in the item's value fields: x in value and y in maxValue,
    // which is not an upper bound here.
    i.value = value_.x;
    i.maxValue = value_.y;
    i.raycastTarget = raycastTarget;
    list.add(std::move(i));
}

// Input keeps a virtual axis at its last written value, so a stick disabled while deflected would
// go on steering unless it wrote zeros. A stick at rest writes nothing and so leaves alone any
// value something else put on those axes.
void TouchStick::OnDisable() {
    if (value_ != Vector2{0, 0}) {
        Input& in = world().system<Input>();
        in.setVirtualAxis(horizontalAxis, 0);
        in.setVirtualAxis(verticalAxis, 0);
    }
    value_ = {0, 0};
}

void TouchButton::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("key", key);
    f.get("label", label);
}

void TouchButton::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    DrawItem i = base;
    i.kind = DrawKind::TouchButton;
    i.rect = area;
    i.color = color;
    i.text = label;
    i.hot = held_;
    i.raycastTarget = raycastTarget;
    list.add(std::move(i));
}

// A virtual key stays held until it is explicitly released, so a button disabled while pressed has
// to release it here.
void TouchButton::OnDisable() {
    if (held_) world().system<Input>().setVirtualKey(key, false);
    held_ = false;
}

}  // namespace sk
