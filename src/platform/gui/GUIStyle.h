// Styles and skins of the immediate-mode GUI: font size, alignment, text colour, background, padding,
// margins and fixed sizes, named and grouped into skins that scenes and templates choose by name.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/Math.h"
#include "platform/core/Result.h"
#include "platform/gui/Rect.h"
#include "platform/gui/TextAnchor.h"

namespace sk {

class Fields;

// What a control shows: text, an image (texture name), or both.
struct GUIContent {
    std::string text;
    std::string image;
    std::string tooltip;
    // Drawn exactly as written, whatever the style says of markup: for text another player wrote
    // (names, chat), where "<color=red>" must show as those characters, never as a colour.
    bool literal = false;
    GUIContent() = default;
    GUIContent(const char* t) : text(t) {}
    GUIContent(std::string t) : text(std::move(t)) {}
    static GUIContent Literal(std::string t) {
        GUIContent c(std::move(t));
        c.literal = true;
        return c;
    }
    static GUIContent Image(std::string texture) {
        GUIContent c;
        c.image = std::move(texture);
        return c;
    }
};

struct GUIStyle {
    std::string name;
    std::string font;  // "" for the skin's font
    int fontSize = 0;  // 0 for the default size
    std::string fontStyle = "Normal";
    TextAnchor alignment = TextAnchor::UpperLeft;
    Color textColor{0.9f, 0.9f, 0.9f, 1};
    std::string background;  // texture name of the normal state
    RectOffset padding, margin;
    float fixedWidth = 0, fixedHeight = 0;  // 0: free
    bool stretchWidth = false, stretchHeight = false;
    bool richText = true;
    bool wordWrap = false;

    GUIStyle() = default;
    explicit GUIStyle(std::string n) : name(std::move(n)) {}

    // The size this content needs in this style, padding included, in the font metrics of the world the
    // GUI answers for (Gui::answering; the headless ones outside any world).
    Vector2 CalcSize(const GUIContent& content) const;
    float CalcHeight(const GUIContent& content, float width) const;
    int effectiveFontSize() const { return fontSize > 0 ? fontSize : kDefaultFontSize; }

    // Reads the fields present in `f` over the current values; wrong kinds are reported through f.
    void read(Fields& f);

    static constexpr int kDefaultFontSize = 13;
};

// The characters of UTF-8 text (for headless text metrics).
size_t utf8Count(const std::string& text);

class GUISkin {
public:
    GUISkin();  // the engine's built-in look
    // A skin named by a content data table ("skins/<name>"), read when first used.
    static GUISkin named(std::string dataName);
    // A skin from JSON: {"font": ..., "styles": {"label": {...}, "box": {...}, "Custom": {...}}}.
    // Styles that are not given keep the built-in ones.
    static Result<GUISkin> fromJson(const nlohmann::json& json, const std::string& where);

    // A style by name (case-insensitive, as the engine's skins are); null when there is none.
    const GUIStyle* find(const std::string& name) const;
    GUIStyle& style(const std::string& name);  // made from the label style when missing
    GUIStyle& label() { return style("label"); }
    GUIStyle& box() { return style("box"); }
    GUIStyle& button() { return style("button"); }
    GUIStyle& textField() { return style("textfield"); }
    GUIStyle& window() { return style("window"); }
    GUIStyle& scrollView() { return style("scrollview"); }

    std::string font;
    // Set for a skin that only names its data table (resolved by the GUI service on first use).
    std::string dataName;
    bool pending() const { return !dataName.empty() && !loaded_; }

private:
    friend class Gui;
    std::map<std::string, GUIStyle> styles_;  // by lower-case name
    bool loaded_ = true;
};

// Reads a skin field of template data: a data table name ("MenuSkin") or the skin itself (an object).
void readSkin(Fields& f, const char* key, GUISkin& out);
// Reads a style field: a style name of the skin in use ("box") or a style object.
void readStyle(Fields& f, const char* key, GUIStyle& out);

}  // namespace sk
