// TextMetrics: the headless measure, or the installed font's.
#include "platform/gui/TextMetrics.h"

#include "platform/core/World.h"

namespace sk {

namespace {
// Measures text with an installed font, or with these fixed em sizes when there is none. With the
// fixed sizes "abcd" at 10 pixels is 4 * 10 * 0.55 = 22 wide and 13 high.
constexpr float kCharWidthEm = 0.55f;
constexpr float kLineHeightEm = 1.3f;

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
// once.
size_t characters(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

float TextMetrics::lineWidth(std::string_view line, float fontSize) const {
    if (font_) return font_->widthEm(line) * fontSize;
    return static_cast<float>(characters(line)) * fontSize * kCharWidthEm;
}

float TextMetrics::lineHeight(float fontSize) const {
    return fontSize * (font_ ? font_->lineHeightEm() : kLineHeightEm);
}

// The static fallback outlives each caller, so the returned reference is valid even for a null
// world.
const TextMetrics& TextMetrics::of(const World* world) {
    static const TextMetrics headless;
    const TextMetrics* m = world ? world->findSystem<TextMetrics>() : nullptr;
    return m ? *m : headless;
}

}  // namespace sk
