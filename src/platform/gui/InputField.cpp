// InputField: a text box the player types into.
#include "platform/gui/InputField.h"

#include "platform/core/Content.h"
#include "platform/core/World.h"
#include "platform/gui/GUIStyle.h"
#include "platform/gui/GuiService.h"

namespace sk {

// Holds an input field's text and funnels typing and erasing through setText, which cuts to the
// limit, stores, then tells the value listeners. Focus lives in the GUI service, not here.
// Recording emits the field's item and, while the text is empty, a placeholder over it.
void InputField::setText(const std::string& t) {
    std::string next = t;
    if (characterLimit > 0 && utf8Count(next) > static_cast<size_t>(characterLimit)) {
        size_t count = 0, cut = 0;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut lands on a character's
        // first byte: limit 2 turns "aéb" (4 bytes) into "aé" (3 bytes).
        for (; cut < next.size(); ++cut)
            if ((static_cast<unsigned char>(next[cut]) & 0xC0) != 0x80 &&
                count++ == static_cast<size_t>(characterLimit))
                break;
        next.resize(cut);
    }
    if (next == text_) return;
    text_ = next;
    // Iterates over a copy, so a listener may add or remove listeners meanwhile.
    for (auto& l : std::vector(onValueChanged))
        l(text_);
}

bool InputField::isFocused() const {
    Gui* g = world().findSystem<Gui>();
    return g && g->focusedWidget() == this;
}

void InputField::activate() {
    if (interactable) world().system<Gui>().setFocusedWidget(this);
}

// Gives up the keyboard only if this field holds it, so another field's focus survives.
void InputField::deactivate() {
    if (isFocused()) world().system<Gui>().setFocusedWidget(nullptr);
}

// Integer fields drop other characters and take a minus only at the very start: "-4a2-" typed into
// an empty field gives "-42".
void InputField::type(const std::string& characters) {
    if (contentType == ContentType::IntegerNumber) {
        std::string digits;
        for (char c : characters)
            if ((c >= '0' && c <= '9') || (c == '-' && text_.empty() && digits.empty())) digits += c;
        setText(text_ + digits);
        return;
    }
    setText(text_ + characters);
}

// Removes one whole UTF-8 character: continuation bytes go first, then the lead byte stops the
// loop.
void InputField::backspace() {
    std::string t = text_;
    while (!t.empty()) {
        unsigned char c = static_cast<unsigned char>(t.back());
        t.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
    setText(t);
}

void InputField::endEdit() {
    for (auto& l : std::vector(onEndEdit))
        l(text_);
    fire(endEditBindings_, text_);
}

void InputField::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    std::string t;
    // Stored directly, so loading notifies no listener.
    if (f.get("text", t)) text_ = t;
    f.get("placeholder", placeholder);
    f.get("characterLimit", characterLimit);
    f.get("interactable", interactable);
    f.get("fontSize", fontSize);
    if (f.has("contentType")) {
        std::string c;
        if (f.get("contentType", c)) {
            if (c == "Standard")
                contentType = ContentType::Standard;
            else if (c == "Password")
                contentType = ContentType::Password;
            else if (c == "IntegerNumber")
                contentType = ContentType::IntegerNumber;
            else
                f.error("contentType", "expected Standard, Password or IntegerNumber");
        }
    }
    readBindings(f, "onEndEdit", endEditBindings_);
    for (auto& b : endEditBindings_)
        b.passValue = true;
}

void InputField::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    DrawItem i = base;
    i.kind = DrawKind::InputField;
    i.rect = area;
    i.color = color;
    i.fontSize = fontSize;
    // One asterisk per character, not per byte.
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
        // Leaves the pointer to the field's own item beneath.
        p.raycastTarget = false;
        list.add(std::move(p));
    }
}

}  // namespace sk
