// Rich text as the GUI writes it: <b>, <i>, <size=N> and <color=name|#rrggbb|#rrggbbaa> with their
// closing tags, cut into runs of one size and colour, and laid out in a rectangle with the font's
// metrics (line breaks, word wrap, the nine anchors; a line is as tall as its largest run).
#pragma once

#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/gui/Rect.h"
#include "platform/gui/TextAnchor.h"

namespace sk {

class FontFace;

struct TextRun {
    std::string text;
    float size = 14;
    Color color{1, 1, 1, 1};
    bool operator==(const TextRun&) const = default;
};

// Tags that do not parse (an unknown colour name) change nothing but are still left out of the text,
// as the GUI's own measure leaves them out.
std::vector<TextRun> parseRichText(const std::string& text, float size, const Color& color);
// A colour by name ("red", "yellow", ...) or as #rrggbb / #rrggbbaa; false when it is neither.
bool parseColor(const std::string& value, Color& out);

struct PlacedRun {
    std::string text;
    float x = 0;  // pen position on the baseline
    float size = 14;
    Color color{1, 1, 1, 1};
};
struct PlacedLine {
    std::vector<PlacedRun> runs;
    float baseline = 0, width = 0, height = 0;
};

std::vector<PlacedLine> layoutRuns(const FontFace& font, const std::vector<TextRun>& runs, const Rect& rect,
                                   TextAnchor anchor, bool wrap);

}  // namespace sk
