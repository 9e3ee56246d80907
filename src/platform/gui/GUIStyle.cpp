// Styles, skins and headless text metrics.
#include "platform/gui/GUIStyle.h"

#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/core/Content.h"
#include "platform/core/Str.h"
#include "platform/gui/DrawItem.h"
#include "platform/gui/GuiService.h"
#include "platform/gui/TextMetrics.h"

namespace sk {

namespace {
// Works byte by byte, which suits ASCII style names. The cast is needed because tolower is
// undefined for negative values, and UTF-8 bytes are negative where char is signed.
std::string lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

// Counts code points by skipping continuation bytes, whose top two bits are 10. The two bytes C3
// A9 (é) count as one: C3 masks to C0 and is counted, A9 masks to 80 and is not.
size_t utf8Count(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Measures the text unwrapped: the widest line by the number of lines, plus padding. A fixed width
// or height above zero then replaces that side outright, padding included.
Vector2 GUIStyle::CalcSize(const GUIContent& content) const {
    const TextMetrics& metrics = TextMetrics::of(Gui::answering());
    const float fs = static_cast<float>(effectiveFontSize());
    // Literal content keeps its tags in the measurement, since they are characters to show rather
    // than markup.
    std::string text = richText && !content.literal ? stripRichText(content.text) : content.text;
    float widest = 0;
    int lines = 1;
    size_t start = 0;
    // Each newline opens another line even when nothing follows it, so "a\n" measures two lines
    // high.
    while (true) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        widest = std::max(widest, metrics.lineWidth(line, fs));
        if (nl == std::string::npos) break;
        ++lines;
        start = nl + 1;
    }
    // The line height is rounded up before multiplying, so every line takes whole pixels: two
    // lines of 15.2 give 32, not 31.
    float w = std::ceil(widest), h = std::ceil(metrics.lineHeight(fs)) * static_cast<float>(lines);
    // Empty text, or text made only of tags, has no width but still keeps the height of one line.
    if (text.empty()) {
        w = 0;
        h = std::ceil(metrics.lineHeight(fs));
    }
    if (!content.image.empty()) {
        // An image without a known size counts as a square of the line height.
        w += h;
    }
    Vector2 size{w + padding.horizontal(), h + padding.vertical()};
    if (fixedWidth > 0) size.x = fixedWidth;
    if (fixedHeight > 0) size.y = fixedHeight;
    return size;
}

// Estimates wrapping by dividing widths, not by placing words. With padding 2, 2, 1, 2 and text
// 200 wide, CalcSize gives 204; a width of 104 leaves 100 inside, so two lines of 16 plus 3 make
// 35.
float GUIStyle::CalcHeight(const GUIContent& content, float width) const {
    Vector2 one = CalcSize(content);
    if (!wordWrap || width <= 0 || one.x <= width) return one.y;
    // At least one pixel is kept so the division below never meets zero or a negative: width 10
    // less padding of 12 would give -2.
    float inner = std::max(1.f, width - padding.horizontal());
    float lines = std::ceil((one.x - padding.horizontal()) / inner);
    return std::ceil(TextMetrics::of(Gui::answering()).lineHeight(static_cast<float>(effectiveFontSize()))) *
               lines +
           padding.vertical();
}

// Fills the style in place. fromJson passes one that already holds built-in or label values, so
// the JSON acts as changes on top.
void GUIStyle::read(Fields& f) {
    f.get("name", name);
    f.get("font", font);
    f.get("fontSize", fontSize);
    f.get("fontStyle", fontStyle);
    if (f.has("alignment")) {
        std::string a;
        if (f.get("alignment", a) && !parseTextAnchor(a, alignment))
            f.error("alignment", "expected UpperLeft, UpperCenter, ... or LowerRight");
    }
    // Goes through a temporary so the colour is replaced only when the read succeeds.
    Vector4 c;
    if (f.get("textColor", c)) textColor = c;
    f.get("background", background);
    // One number sets all four sides; four numbers run left, right, top, bottom. Other counts
    // record an error and leave the offset as it was.
    auto offset = [&f](const char* key, RectOffset& o) {
        std::vector<float> v;
        if (!f.has(key)) return;
        if (!f.get(key, v)) return;
        if (v.size() == 1)
            o = {v[0], v[0], v[0], v[0]};
        else if (v.size() == 4)
            o = {v[0], v[1], v[2], v[3]};
        else
            f.error(key, "expected [all] or [left, right, top, bottom]");
    };
    offset("padding", padding);
    offset("margin", margin);
    f.get("fixedWidth", fixedWidth);
    f.get("fixedHeight", fixedHeight);
    f.get("stretchWidth", stretchWidth);
    f.get("stretchHeight", stretchHeight);
    f.get("richText", richText);
    f.get("wordWrap", wordWrap);
}

// Every skin starts with these styles. Keys must be lower case for find() and style() to match
// other spellings, and "label" must exist because style() copies it for new names.
GUISkin::GUISkin() {
    GUIStyle label("label");
    label.padding = {2, 2, 1, 2};
    label.margin = {4, 4, 2, 2};
    label.stretchWidth = true;
    styles_["label"] = label;

    GUIStyle box("box");
    box.background = "box";
    box.alignment = TextAnchor::UpperCenter;
    box.padding = {4, 4, 4, 4};
    box.margin = {4, 4, 4, 4};
    styles_["box"] = box;

    GUIStyle button("button");
    button.background = "button";
    button.alignment = TextAnchor::MiddleCenter;
    button.padding = {6, 6, 3, 3};
    button.margin = {4, 4, 2, 2};
    button.stretchWidth = true;
    styles_["button"] = button;

    GUIStyle field("textfield");
    field.background = "textfield";
    field.alignment = TextAnchor::UpperLeft;
    field.padding = {3, 3, 3, 3};
    field.margin = {4, 4, 2, 2};
    field.stretchWidth = true;
    // With markup off, CalcSize counts typed tags as ordinary characters instead of stripping
    // them.
    field.richText = false;
    styles_["textfield"] = field;

    GUIStyle window("window");
    window.background = "window";
    window.alignment = TextAnchor::UpperCenter;
    window.padding = {8, 8, 20, 8};
    styles_["window"] = window;

    // Stored without settings of its own so that find("scrollview") does not return null.
    GUIStyle scroll("scrollview");
    styles_["scrollview"] = scroll;
}

GUISkin GUISkin::named(std::string dataName) {
    GUISkin s;
    s.dataName = std::move(dataName);
    s.loaded_ = false;
    return s;
}

// Lays the JSON over a skin with the built-in styles. Problems inside styles collect in one shared
// context, so a single failure lists them together, and no partly read skin is returned.
Result<GUISkin> GUISkin::fromJson(const nlohmann::json& json, const std::string& where) {
    if (!json.is_object()) return fail(where + ": a skin must be an object");
    GUISkin skin;
    Fields::Context ctx;
    Fields f(json, where, ctx);
    f.get("font", skin.font);
    if (json.contains("styles")) {
        const auto& styles = json["styles"];
        if (!styles.is_object()) return fail(where + ".styles: expected an object of styles");
        for (auto it = styles.begin(); it != styles.end(); ++it) {
            if (!it.value().is_object()) {
                ctx.errors.push_back(str(where, ".styles.", it.key(), ": expected a style object"));
                continue;
            }
            // A known name is changed in place; a new one begins as a copy of label.
            GUIStyle& s = skin.style(it.key());
            Fields sf(it.value(), str(where, ".styles.", it.key()), ctx);
            s.read(sf);
        }
    }
    if (!ctx.errors.empty()) return fail(join(ctx.errors, "; "));
    return skin;
}

const GUIStyle* GUISkin::find(const std::string& name) const {
    // Most lookups already use the lower-case name; only the others pay for lowering it.
    auto it = styles_.find(name);
    if (it == styles_.end()) it = styles_.find(lower(name));
    return it == styles_.end() ? nullptr : &it->second;
}

// Finds or creates. style("Title") stores a style under "title" but names it "Title", and a later
// style("TITLE") returns that same entry.
GUIStyle& GUISkin::style(const std::string& name) {
    if (auto it = styles_.find(name); it != styles_.end()) return it->second;
    std::string key = lower(name);
    auto it = styles_.find(key);
    if (it != styles_.end()) return it->second;
    GUIStyle s = styles_.count("label") ? styles_["label"] : GUIStyle();
    s.name = name;
    return styles_[key] = s;
}

// A missing key or null leaves `out` alone, a string makes a skin by data name, and the rest goes
// to fromJson. `out` is replaced only after that succeeds.
void readSkin(Fields& f, const char* key, GUISkin& out) {
    if (!f.has(key)) return;
    const auto& j = f.json()[key];
    if (j.is_null()) return;
    if (j.is_string()) {
        out = GUISkin::named(j.get<std::string>());
        return;
    }
    auto r = GUISkin::fromJson(j, f.where() + "." + key);
    if (!r) {
        f.error(key, r.error());
        return;
    }
    out = std::move(*r);
}

// A string picks from a fresh built-in skin, not the one in use. If the name is unknown there,
// only out.name changes; an object is read over the existing values.
void readStyle(Fields& f, const char* key, GUIStyle& out) {
    if (!f.has(key)) return;
    const auto& j = f.json()[key];
    if (j.is_string()) {
        GUISkin builtIn;
        if (const GUIStyle* s = builtIn.find(j.get<std::string>())) out = *s;
        out.name = j.get<std::string>();
        return;
    }
    if (!j.is_object()) {
        f.error(key, "expected a style name or a style object");
        return;
    }
    Fields sf = f.child(key);
    out.read(sf);
}

}  // namespace sk
