// FontFace on stb_truetype (the Debian package ships it compiled in libstb).
#include "platform/render/FontFace.h"

#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/core/Str.h"

namespace sk {

// Reads a TrueType file into memory, measures text in em units and renders glyphs into one bitmap
// per pixel size. load() is the way to get a usable face: it fills the Impl that widthEm and bake
// then read. The font info points into the file bytes held beside it, so those bytes must stay
// unmoved and unchanged as long as the face lives. Measuring and drawing both split text with
// decodeUtf8.
struct FontFace::Impl {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float emScale = 0;  // font units to em
};

std::string defaultFontPath() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

std::vector<uint32_t> decodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the number of continuation bytes; -1 marks a byte that
        // cannot start a character.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence cut off by the end of the text is malformed too; this check keeps the loop
        // below within the string.
        if (extra < 0 || i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Masks off the length bits. For C3 A9, 0xC3 & 0x1F = 3, then 3 << 6 | 0x29 = 0xE9.
        uint32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((d & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        // After a bad sequence only one byte is skipped, so a valid character right behind it is
        // still read.
        i += ok ? static_cast<size_t>(extra) + 1 : 1;
    }
    return out;
}

FontFace::~FontFace() = default;

Result<std::shared_ptr<FontFace>> FontFace::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(str("cannot read the font ", path, " (install fonts-dejavu-core: ./x setup)"));
    std::shared_ptr<FontFace> f(new FontFace());
    f->impl_ = std::make_unique<Impl>();
    f->impl_->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const unsigned char* d = f->impl_->data.data();
    const int offset = stbtt_GetFontOffsetForIndex(d, 0);
    if (offset < 0 || !stbtt_InitFont(&f->impl_->info, d, offset))
        return fail(str(path, " is not a TrueType font"));
    f->impl_->emScale = stbtt_ScaleForMappingEmToPixels(&f->impl_->info, 1.0f);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&f->impl_->info, &ascent, &descent, &gap);
    f->ascentEm_ = static_cast<float>(ascent) * f->impl_->emScale;
    // Descent is negative below the baseline, so subtracting it adds to the height: 1500 - (-500)
    // + 0 = 2000 units.
    f->lineHeightEm_ = static_cast<float>(ascent - descent + gap) * f->impl_->emScale;
    return f;
}

float FontFace::widthEm(std::string_view line) const {
    const auto cps = decodeUtf8(line);
    // Summed in whole font units and scaled once at the end, so rounding does not build up along
    // the line.
    int units = 0;
    for (size_t i = 0; i < cps.size(); ++i) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&impl_->info, static_cast<int>(cps[i]), &advance, &bearing);
        units += advance;
        if (i + 1 < cps.size())
            units += stbtt_GetCodepointKernAdvance(&impl_->info, static_cast<int>(cps[i]),
                                                   static_cast<int>(cps[i + 1]));
    }
    return static_cast<float>(units) * impl_->emScale;
}

GlyphBitmap FontFace::bake(int pixelsPerEm) const {
    GlyphBitmap b;
    // The bitmap grows with the glyphs: 24 pixels per em still gets 256 square, 25 gets 512, 49
    // gets 1024 and 97 gets 2048.
    b.width = pixelsPerEm <= 24 ? 256 : pixelsPerEm <= 48 ? 512 : 1024;
    b.height = b.width;
    if (pixelsPerEm > 96) b.height = 2048, b.width = 2048;
    b.coverage.assign(static_cast<size_t>(b.width) * static_cast<size_t>(b.height), 0);
    stbtt_pack_context pc;
    if (!stbtt_PackBegin(&pc, b.coverage.data(), b.width, b.height, 0, 1, nullptr)) return b;
    // Pairs of first code point and count: 32 to 126, 160 to 255, the bullet and the replacement
    // character.
    const struct { int first, count; } ranges[] = {{32, 95}, {160, 96}, {0x2022, 1}, {0xFFFD, 1}};
    for (const auto& r : ranges) {
        std::vector<stbtt_packedchar> chars(static_cast<size_t>(r.count));
        // STBTT_POINT_SIZE scales by the em, as emScale does, rather than by ascent to descent. A
        // range that fails to pack is left out of the map, so lookups must expect missing glyphs.
        if (!stbtt_PackFontRange(&pc, impl_->data.data(), 0,
                                 STBTT_POINT_SIZE(static_cast<float>(pixelsPerEm)), r.first, r.count,
                                 chars.data()))
            continue;
        for (int i = 0; i < r.count; ++i) {
            const stbtt_packedchar& c = chars[static_cast<size_t>(i)];
            GlyphBitmap::Glyph g;
            g.u0 = c.x0 / static_cast<float>(b.width);
            g.v0 = c.y0 / static_cast<float>(b.height);
            g.u1 = c.x1 / static_cast<float>(b.width);
            g.v1 = c.y1 / static_cast<float>(b.height);
            g.x0 = c.xoff;
            g.y0 = c.yoff;
            g.x1 = c.xoff2;
            g.y1 = c.yoff2;
            g.advance = c.xadvance;
            b.glyphs[static_cast<uint32_t>(r.first + i)] = g;
        }
    }
    stbtt_PackEnd(&pc);
    return b;
}

}  // namespace sk
