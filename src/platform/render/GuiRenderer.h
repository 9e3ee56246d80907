// GuiRenderer: draws the GUI's display list over the scene: filled rectangles, PNG sprites from
// content/textures, text from glyph atlases of the real font, each item cut to its clip rectangle,
// back to front in the list's draw order. It draws exactly what the tests read from the list.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/gui/DrawItem.h"
#include "platform/render/FontFace.h"

namespace sk {

namespace gl {
struct Api;
}

// One line of laid-out text: where its pen starts (pixels, top-left origin, on the baseline).
struct TextLine {
    std::string text;
    float x = 0, baseline = 0, width = 0;
};
// Lines of `text` in `rect` with the font's metrics: broken at '\n' and, with wrap, between words
// that would pass the right edge; placed by `anchor`.
std::vector<TextLine> layoutText(const FontFace& font, const std::string& text, float fontSize,
                                 const Rect& rect, TextAnchor anchor, bool wrap);

class GuiRenderer {
public:
    GuiRenderer(const gl::Api& gl, std::shared_ptr<const FontFace> font, std::filesystem::path textures);
    ~GuiRenderer();
    GuiRenderer(const GuiRenderer&) = delete;
    GuiRenderer& operator=(const GuiRenderer&) = delete;

    const std::string& error() const { return error_; }
    // Textures named by the list that have no PNG (each reported once).
    const std::set<std::string>& missingTextures() const { return missing_; }

    void draw(const std::vector<const DrawItem*>& items, int width, int height);

private:
    struct Vertex {
        float x, y, u, v, r, g, b, a;
    };
    struct Texture {
        unsigned id = 0;
        int width = 0, height = 0;
    };
    struct Atlas {
        Texture texture;
        GlyphBitmap glyphs;
    };
    void item(const DrawItem& d);
    void fill(const Rect& r, const Color& c, const Rect& clip);
    void sprite(const Rect& r, const Texture& t, const Color& c, const Rect& clip);
    void text(const DrawItem& d, const Rect& r);
    void quad(const Rect& r, float u0, float v0, float u1, float v1, const Color& c);
    void use(unsigned texture, int mode, const Rect& clip);
    void flush();
    const Texture* texture(const std::string& name);
    Atlas& atlas(int pixelsPerEm);

    const gl::Api& gl_;
    std::shared_ptr<const FontFace> font_;
    std::filesystem::path textures_;
    std::string error_;
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, white_ = 0;
    int uScreen_ = -1, uMode_ = -1, uTex_ = -1;
    std::map<std::string, Texture> sprites_;
    std::set<std::string> missing_;
    std::map<int, Atlas> atlases_;
    std::vector<Vertex> batch_;
    unsigned batchTexture_ = 0;
    int batchMode_ = 0;
    Rect batchClip_;
    int width_ = 0, height_ = 0;
};

}  // namespace sk
