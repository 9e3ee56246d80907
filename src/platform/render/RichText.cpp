// Rich-text runs and their layout.
#include "platform/render/RichText.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/render/FontFace.h"

namespace sk {

// Writes `out` only on success, so a caller can load it with a fallback first, as parseRichText
// does with the enclosing colour.
bool parseColor(const std::string& value, Color& out) {
    static const std::map<std::string, Color> names{{"black", {0, 0, 0, 1}},
                                                    {"white", {1, 1, 1, 1}},
                                                    {"red", {1, 0, 0, 1}},
                                                    {"green", {0, 0.5f, 0, 1}},
                                                    {"lime", {0, 1, 0, 1}},
                                                    {"blue", {0, 0, 1, 1}},
                                                    {"yellow", {1, 0.92f, 0.016f, 1}},
                                                    {"cyan", {0, 1, 1, 1}},
                                                    {"aqua", {0, 1, 1, 1}},
                                                    {"magenta", {1, 0, 1, 1}},
                                                    {"grey", {0.5f, 0.5f, 0.5f, 1}},
                                                    {"gray", {0.5f, 0.5f, 0.5f, 1}},
                                                    {"orange", {1, 0.65f, 0, 1}},
                                                    {"brown", {0.65f, 0.16f, 0.16f, 1}},
                                                    {"purple", {0.5f, 0, 0.5f, 1}},
                                                    {"silver", {0.75f, 0.75f, 0.75f, 1}},
                                                    {"navy", {0, 0, 0.5f, 1}},
                                                    {"maroon", {0.5f, 0, 0, 1}},
                                                    {"olive", {0.5f, 0.5f, 0, 1}},
                                                    {"teal", {0, 0.5f, 0.5f, 1}},
                                                    {"darkblue", {0, 0, 0.63f, 1}},
                                                    {"lightblue", {0.68f, 0.85f, 0.9f, 1}}};
    std::string v = value;
    // Strips one pair of matching quotes. The length check keeps a lone quote character from
    // counting as both the opening and the closing one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    if (!v.empty() && v[0] == '#') {
        if (v.size() != 7 && v.size() != 9) return false;
        // Alpha starts at 1, so the six-digit form, which fills only three channels, comes out
        // opaque.
        float c[4] = {1, 1, 1, 1};
        // `i` steps over pairs of digits and `k` over channels: "#ff8000" gives the bytes 255, 128
        // and 0, hence about (1, 0.5, 0, 1).
        for (size_t i = 1, k = 0; i < v.size(); i += 2, ++k) {
            int byte = 0;
            for (size_t j = i; j < i + 2; ++j) {
                const int d = std::isdigit(static_cast<unsigned char>(v[j])) ? v[j] - '0'
                              : (v[j] >= 'a' && v[j] <= 'f')                 ? v[j] - 'a' + 10
                              : (v[j] >= 'A' && v[j] <= 'F')                 ? v[j] - 'A' + 10
                                                                             : -1;
                if (d < 0) return false;
                byte = byte * 16 + d;
            }
            c[k] = static_cast<float>(byte) / 255.0f;
        }
        out = Color(c[0], c[1], c[2], c[3]);
        return true;
    }
    // Names match in any letter case because the table's keys are all lower case. The hex branch
    // above accepts both cases by itself.
    std::transform(v.begin(), v.end(), v.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    auto it = names.find(v);
    if (it == names.end()) return false;
    out = it->second;
    return true;
}

// Scans once, keeping a stack of sizes and one of colours whose tops are the current style. The
// bottom entries are the caller's size and colour and are never popped, so back() is valid even
// with stray closing tags.
std::vector<TextRun> parseRichText(const std::string& text, float size, const Color& color) {
    std::vector<TextRun> runs;
    std::vector<float> sizes{size};
    std::vector<Color> colors{color};
    std::string current;
    // Has to run before either stack changes, so that the text gathered so far keeps the style it
    // was written under. Empty text makes no run.
    auto flush = [&] {
        if (current.empty()) return;
        runs.push_back({current, sizes.back(), colors.back()});
        current.clear();
    };
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            const size_t close = text.find('>', i);
            // A '<' with no '>' after it is ordinary text and is copied by the line at the end of
            // the loop.
            if (close != std::string::npos) {
                std::string inner = text.substr(i + 1, close - i - 1);
                const bool closing = !inner.empty() && inner[0] == '/';
                if (closing) inner.erase(0, 1);
                const size_t eq = inner.find('=');
                // Without '=' the whole inner text is the tag. The match is exact and
                // case-sensitive, so "<B>" or "<b >" stays visible in the text.
                const std::string tag = inner.substr(0, eq);
                const std::string value = eq == std::string::npos ? "" : inner.substr(eq + 1);
                // Only size and color change the style; the other four tags are just removed. They
                // still end the current run, so "a<b>b</b>" gives two runs of equal style, which
                // layoutRuns joins again when it places them.
                if (tag == "b" || tag == "i" || tag == "size" || tag == "color" || tag == "material" ||
                    tag == "quad") {
                    flush();
                    if (tag == "size") {
                        if (closing) {
                            if (sizes.size() > 1) sizes.pop_back();
                        } else {
                            float v = sizes.back();
                            // std::stof throws on text that is no number. The enclosing size is
                            // then pushed again, so the matching closing tag removes this entry
                            // and not an outer one.
                            try {
                                v = std::stof(value);
                            } catch (...) {
                            }
                            // Limits the size to 1 to 200: <size=500> gives 200 and <size=0> gives
                            // 1.
                            sizes.push_back(std::clamp(v, 1.0f, 200.0f));
                        }
                    } else if (tag == "color") {
                        if (closing) {
                            if (colors.size() > 1) colors.pop_back();
                        } else {
                            Color c = colors.back();
                            // The parsed alpha is scaled by the base colour's, so faded text stays
                            // faded inside tags: base alpha 0.5 with #ff000080 gives about 0.25. A
                            // colour that does not parse repeats the enclosing one, already
                            // scaled.
                            if (parseColor(value, c)) c.a *= color.a;
                            colors.push_back(c);
                        }
                    }
                    i = close + 1;
                    continue;
                }
            }
        }
        current += text[i++];
    }
    flush();
    return runs;
}

namespace {
// A piece of one style: a word, a run of spaces, or a line break.
struct Token {
    enum class Kind { Word, Space, Break } kind;
    std::string text;
    float size;
    Color color;
};

// Neighbouring characters merge while kind, size and colour agree, even across runs; "a  b"
// becomes a word, one token of two spaces and a word. A word whose style changes midway becomes
// two tokens, so the layout may wrap between them.
std::vector<Token> tokenize(const std::vector<TextRun>& runs) {
    std::vector<Token> out;
    for (const TextRun& r : runs) {
        for (char c : r.text) {
            const Token::Kind k = c == '\n'  ? Token::Kind::Break
                                  : c == ' ' ? Token::Kind::Space
                                             : Token::Kind::Word;
            // Breaks never merge, so two '\n' in a row leave an empty line between them.
            if (k != Token::Kind::Break && !out.empty() && out.back().kind == k &&
                out.back().size == r.size && out.back().color == r.color)
                out.back().text += c;
            else
                out.push_back({k, k == Token::Kind::Break ? "" : std::string(1, c), r.size, r.color});
        }
    }
    return out;
}
}  // namespace

// Works in two passes: first the tokens are placed on lines with x counted from 0, then heights,
// baselines and the anchor's offset are worked out from the finished lines. There is at least one
// line in the result, even for no runs.
std::vector<PlacedLine> layoutRuns(const FontFace& font, const std::vector<TextRun>& runs, const Rect& rect,
                                   TextAnchor anchor, bool wrap) {
    std::vector<PlacedLine> lines(1);
    // Runs parallel to `lines` and holds each line's largest size. It starts with a real size so
    // that an empty line still has a height.
    std::vector<float> tallest(1, runs.empty() ? 14.0f : runs.front().size);
    float pen = 0;
    auto place = [&](const Token& t) {
        PlacedLine& line = lines.back();
        // Text of the same style extends the last run, whose x stays at the pen position where
        // that run began.
        if (!line.runs.empty() && line.runs.back().size == t.size && line.runs.back().color == t.color)
            line.runs.back().text += t.text;
        else
            line.runs.push_back({t.text, pen, t.size, t.color});
        pen += font.widthEm(t.text) * t.size;
        line.width = pen;
        tallest.back() = std::max(tallest.back(), t.size);
    };
    auto newLine = [&](float size) {
        lines.emplace_back();
        tallest.push_back(size);
        pen = 0;
    };
    std::vector<Token> spaces;  // spaces waiting for the next word: dropped where the line wraps
    for (const Token& t : tokenize(runs)) {
        if (t.kind == Token::Kind::Break) {
            // Spaces before an explicit break are kept and count in the line's width, so they
            // shift centred and right-aligned text; only wrapping drops them.
            for (const Token& sp : spaces)
                place(sp);
            spaces.clear();
            newLine(t.size);
        } else if (t.kind == Token::Kind::Space) {
            spaces.push_back(t);
        } else {
            float before = 0;
            for (const Token& sp : spaces)
                before += font.widthEm(sp.text) * sp.size;
            const float width = font.widthEm(t.text) * t.size;
            // The waiting spaces count in the test: with the pen at 80, a space of 5 and a word of
            // 20, 105 passes a width of 100, so the space is dropped and the word starts the next
            // line at 0. A line with no runs never wraps, so a word wider than the rectangle
            // overflows instead of leaving an empty line above it.
            if (wrap && rect.width > 0 && !lines.back().runs.empty() && pen + before + width > rect.width) {
                spaces.clear();
                newLine(t.size);
            }
            for (const Token& sp : spaces)
                place(sp);
            spaces.clear();
            place(t);
        }
    }
    for (const Token& sp : spaces)
        place(sp);
    // `height` holds the largest font size only until the next loop turns it into pixels.
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i].height = tallest[i];

    // Line heights from the font's spacing at each line's largest size; then the anchor.
    float block = 0;
    for (auto& l : lines) {
        const float size = l.height;
        l.height = font.lineHeightEm() * size;
        // With an ascent of 0.8 em and a line height of 1.2 em, lines of size 10 and 20 get
        // heights 12 and 24 and baselines 8 and 12 + 16 = 28.
        l.baseline = block + font.ascentEm() * size;
        block += l.height;
    }
    float top = rect.y;
    // The anchor's value is read as row * 3 + column: 5 gives row 1 and column 2, the middle
    // right.
    const int row = static_cast<int>(anchor) / 3, column = static_cast<int>(anchor) % 3;
    // A block taller than the rectangle makes the offset negative and sticks out equally above and
    // below.
    if (row == 1) top = rect.y + (rect.height - block) * 0.5f;
    if (row == 2) top = rect.yMax() - block;
    for (auto& l : lines) {
        l.baseline += top;
        const float x = column == 0   ? rect.x
                        : column == 1 ? rect.x + (rect.width - l.width) * 0.5f
                                      : rect.xMax() - l.width;
        for (auto& r : l.runs)
            r.x += x;
    }
    return lines;
}

}  // namespace sk
