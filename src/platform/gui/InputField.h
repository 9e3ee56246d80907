// InputField: a text box the player types into once it has the keyboard (pressed on). Enter or a press
// elsewhere ends the edit. A password field never shows its text: the display list holds asterisks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Widget.h"

namespace sk {

class InputField : public Widget {
public:
    SK_COMPONENT(InputField)
    enum class ContentType { Standard, Password, IntegerNumber };
    std::string placeholder;
    ContentType contentType = ContentType::Standard;
    int characterLimit = 0;  // 0: none
    bool interactable = true;
    int fontSize = 14;
    std::vector<std::function<void(const std::string&)>> onValueChanged;
    std::vector<std::function<void(const std::string&)>> onEndEdit;

    const std::string& text() const { return text_; }
    // Sets the text (cut to the character limit); listeners of value changes hear of it.
    void setText(const std::string& text);
    bool isFocused() const;
    void activate();
    void deactivate();

    // Keyboard input while focused (called by the GUI service).
    void type(const std::string& characters);
    void backspace();
    void endEdit();

    void Deserialize(Fields& f) override;
    void record(DisplayList& list, const Rect& area, const DrawItem& base) override;

private:
    std::string text_;
    std::vector<WidgetBinding> endEditBindings_;
};

}  // namespace sk
