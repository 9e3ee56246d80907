// FontFace: a TrueType font read from a file, with its real metrics (advance widths, kerning, line
// height) and glyph bitmaps baked per pixel size for the GUI renderer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/gui/TextMetrics.h"

namespace sk {

// The font the window client draws with: DejaVu Sans from the fonts-dejavu-core package.
std::string defaultFontPath();

// UTF-8 to code points; a malformed byte reads as U+FFFD.
std::vector<uint32_t> decodeUtf8(std::string_view text);

struct GlyphBitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> coverage;  // width * height, one byte a pixel, rows top to bottom
    struct Glyph {
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // in the bitmap, 0..1
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels from the pen on the baseline, y down
        float advance = 0;
    };
    std::map<uint32_t, Glyph> glyphs;
};

class FontFace : public FontMeasure {
public:
    static Result<std::shared_ptr<FontFace>> load(const std::string& path);
    ~FontFace() override;

    float widthEm(std::string_view line) const override;
    float lineHeightEm() const override { return lineHeightEm_; }
    float ascentEm() const { return ascentEm_; }

    // Every glyph of Latin-1 rendered at `pixelsPerEm`.
    GlyphBitmap bake(int pixelsPerEm) const;

private:
    FontFace() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    float lineHeightEm_ = 1.2f;
    float ascentEm_ = 0.9f;
};

}  // namespace sk
