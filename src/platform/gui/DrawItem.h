// One entry of the frame's display list: what a window client draws, and what tests look for.
#pragma once

#include <string>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/gui/Rect.h"
#include "platform/gui/TextAnchor.h"

namespace sk {

class GameObject;

enum class DrawKind {
    // Immediate mode.
    Label,
    Box,
    Button,
    Texture,
    TextField,
    Window,
    ScrollView,
    // Widget tree.
    Panel,
    Text,
    Image,
    Slider,
    InputField,
    WidgetButton,
    TouchStick,
    TouchButton,
};

const char* drawKindName(DrawKind kind);

struct DrawItem {
    DrawKind kind = DrawKind::Label;
    Rect rect;
    std::string text;             // as given, rich-text markup included
    std::string texture;          // image drawn in the rectangle ("" for none)
    std::string background;       // the style's background texture ("" for none)
    Color color{1, 1, 1, 1};      // tint of the background or image (alpha blends)
    Color textColor{1, 1, 1, 1};  // colour of the text
    int depth = 0;                // immediate mode: lower depth is drawn on top
    std::string controlName;      // the name given with SetNextControlName ("" for none)
    std::string style;            // the style's name
    int fontSize = 0;
    // Widgets: the canvas's scale to the window. Font sizes (rich-text sizes too) and padding are
    // drawn this many times larger; `rect` and `clip` are already scaled.
    float scale = 1;
    std::string font;
    TextAnchor alignment = TextAnchor::UpperLeft;
    RectOffset padding;  // the style's: the text sits inside the rectangle less this
    bool richText = false;
    bool wordWrap = false;
    bool enabled = true;
    bool focused = false;       // has the keyboard focus
    bool hot = false;           // a press started on it and is still held
    bool raycastTarget = true;  // widgets: takes pointer events
    // The visible part: nothing outside it is drawn or clicked.
    Rect clip{-1e9f, -1e9f, 2e9f, 2e9f};
    // Sliders: value within min..max.
    float value = 0, minValue = 0, maxValue = 1;
    // Where it came from: the window it is in (immediate mode, kNoWindow for none) or the widget's object.
    static constexpr int kNoWindow = -1;
    int window = kNoWindow;
    int canvasOrder = 0;
    Ref<GameObject> source;
    int controlId = 0;
    int sequence = 0;  // recording order within the frame

    bool isWidget() const { return kind >= DrawKind::Panel; }
    bool visible() const {
        return !rect.intersect(clip).empty() || (rect.empty() && clip.contains(rect.position()));
    }
    // The text with rich-text tags removed.
    std::string plainText() const;
};

// Removes <b>, <i>, <size=..>, <color=..> and their closing tags.
std::string stripRichText(const std::string& text);

}  // namespace sk
