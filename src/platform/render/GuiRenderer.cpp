// GuiRenderer: the display list as batched, clipped quads.
#include "platform/render/GuiRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/render/GlApi.h"
#include "platform/render/ImageFile.h"
#include "platform/render/RichText.h"
#include "platform/render/SceneRenderer.h"

namespace sk {

namespace {

// Draws GUI items as textured triangles, joining neighbours that share texture, mode and clip into
// one draw call. draw() sets the GL state and passes each visible item to item(), which splits it
// into fills, sprites and text. These call use() to choose the batch state, then quad() to append
// vertices; flush() sends them when the state changes and once at the end. Order is kept, so later
// items cover earlier ones. Textures and glyph atlases are made on first use and kept until
// destruction. Positions are pixels from the top-left corner, y down, which this vertex shader
// flips for OpenGL.
const char* kGuiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// Mode 0 multiplies the texture by the vertex colour, so a white texture yields the plain colour.
const char* kGuiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uMode;
out vec4 fragColor;
void main() {
    vec4 t = texture(uTex, vUv);
    // Mode 1: the texture holds glyph coverage in its red channel.
    fragColor = uMode == 1 ? vec4(vColor.rgb, vColor.a * t.r) : vColor * t;
}
)";

// Kinds whose background item() draws before its switch, with the built-in skin when no texture is
// found. Panel, WidgetButton and InputField are absent because the switch draws theirs; listing
// them here would paint them twice.
bool hasBackground(DrawKind k) {
    switch (k) {
        case DrawKind::Box:
        case DrawKind::Button:
        case DrawKind::TextField:
        case DrawKind::Window:
        case DrawKind::TouchStick:
        case DrawKind::TouchButton:
            return true;
        default:
            return false;
    }
}

// Kinds whose text is drawn; for the others item() ignores the text even when it is set.
bool hasText(DrawKind k) {
    switch (k) {
        case DrawKind::Label:
        case DrawKind::Box:
        case DrawKind::Button:
        case DrawKind::TextField:
        case DrawKind::Window:
        case DrawKind::Text:
        case DrawKind::InputField:
        case DrawKind::WidgetButton:
        case DrawKind::TouchButton:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Lays out plain text as a single run through layoutRuns, the same call text() draws with, then
// joins each line's runs back into one string.
std::vector<TextLine> layoutText(const FontFace& font, const std::string& text, float fontSize,
                                 const Rect& rect, TextAnchor anchor, bool wrap) {
    std::vector<TextLine> out;
    for (const PlacedLine& l : layoutRuns(font, {TextRun{text, fontSize, Color(1)}}, rect, anchor, wrap)) {
        TextLine line;
        line.x = l.runs.empty() ? rect.x : l.runs.front().x;
        // A line without runs has no x of its own, so it is taken from the anchor's column:
        // remainder 0 is left, 1 centre, 2 right. For x = 10 and width 100 that gives 10, 60 or
        // 110.
        if (l.runs.empty() && static_cast<int>(anchor) % 3 == 1) line.x = rect.x + rect.width * 0.5f;
        if (l.runs.empty() && static_cast<int>(anchor) % 3 == 2) line.x = rect.xMax();
        for (const PlacedRun& r : l.runs)
            line.text += r.text;
        line.baseline = l.baseline;
        line.width = l.width;
        out.push_back(line);
    }
    return out;
}

// Needs a current GL context, as it creates GL objects at once.
GuiRenderer::GuiRenderer(const gl::Api& gl, std::shared_ptr<const FontFace> font,
                         std::filesystem::path textures)
    : gl_(gl), font_(std::move(font)), textures_(std::move(textures)) {
    program_ = buildProgram(gl_, kGuiVertex, kGuiFragment, error_);
    // Without a program no buffers or textures are made, and draw() returns at once.
    if (!program_) return;
    uScreen_ = gl_.GetUniformLocation(program_, "uScreen");
    uMode_ = gl_.GetUniformLocation(program_, "uMode");
    uTex_ = gl_.GetUniformLocation(program_, "uTex");
    gl_.GenVertexArrays(1, &vao_);
    gl_.BindVertexArray(vao_);
    gl_.GenBuffers(1, &vbo_);
    gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl_.EnableVertexAttribArray(0);
    // The vertex array remembers the buffer bound at this call, so vbo_ must be bound first. The
    // layout is two floats of position, two of texture coordinates and four of colour, and has to
    // match Vertex and the shader locations.
    gl_.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    gl_.EnableVertexAttribArray(1);
    gl_.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                            reinterpret_cast<void*>(2 * sizeof(float)));
    gl_.EnableVertexAttribArray(2);
    gl_.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                            reinterpret_cast<void*>(4 * sizeof(float)));
    gl_.BindVertexArray(0);
    // A single white pixel lets plain fills use the same shader path as sprites.
    const unsigned char white[4] = {255, 255, 255, 255};
    gl_.GenTextures(1, &white_);
    gl_.BindTexture(GL_TEXTURE_2D, white_);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps; without this the texture would count as
    // incomplete.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// The GL context must still be current here. Zero ids are harmless, since GL ignores them when
// deleting.
GuiRenderer::~GuiRenderer() {
    std::vector<unsigned> ids{white_};
    for (auto& [name, t] : sprites_)
        if (t.id) ids.push_back(t.id);
    for (auto& [size, a] : atlases_)
        ids.push_back(a.texture.id);
    gl_.DeleteTextures(static_cast<GLsizei>(ids.size()), ids.data());
    if (vbo_) gl_.DeleteBuffers(1, &vbo_);
    if (vao_) gl_.DeleteVertexArrays(1, &vao_);
    if (program_) gl_.DeleteProgram(program_);
}

// Finds a sprite by name, loading its PNG the first time. Returns null for an empty name or an
// image that could not be loaded, and callers then choose their own fallback.
const GuiRenderer::Texture* GuiRenderer::texture(const std::string& name) {
    if (name.empty()) return nullptr;
    auto it = sprites_.find(name);
    if (it == sprites_.end()) {
        Texture t;
        // Names are looked up inside the textures folder only.
        const bool safe = name.find("..") == std::string::npos && name.front() != '/';
        auto img =
            safe ? readPng((textures_ / (name + ".png")).string()) : Result<PixelImage>(fail("unsafe name"));
        if (img) {
            t.width = img->width;
            t.height = img->height;
            gl_.GenTextures(1, &t.id);
            gl_.BindTexture(GL_TEXTURE_2D, t.id);
            gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                           img->rgba.data());
            gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // Clamping keeps linear filtering from blending in the opposite edge at the sprite's
            // border.
            gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        } else {
            missing_.insert(name);
        }
        // Failures are stored too, with id 0, so a missing file is not looked for again on each
        // frame.
        it = sprites_.emplace(name, t).first;
    }
    return it->second.id ? &it->second : nullptr;
}

// Returns the glyph atlas for a whole pixel size, baking and uploading it on first request. Each
// distinct size costs its own texture, which stays until the renderer is destroyed.
GuiRenderer::Atlas& GuiRenderer::atlas(int pixelsPerEm) {
    auto it = atlases_.find(pixelsPerEm);
    if (it != atlases_.end()) return it->second;
    Atlas a;
    a.glyphs = font_->bake(pixelsPerEm);
    a.texture.width = a.glyphs.width;
    a.texture.height = a.glyphs.height;
    gl_.GenTextures(1, &a.texture.id);
    gl_.BindTexture(GL_TEXTURE_2D, a.texture.id);
    // Coverage rows are packed at one byte a pixel, so no row padding may be assumed; the default
    // of 4 is restored afterwards.
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, a.glyphs.width, a.glyphs.height, 0, GL_RED, GL_UNSIGNED_BYTE,
                   a.glyphs.coverage.data());
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The pixels now live in the texture; only the glyph table is needed from here on.
    a.glyphs.coverage.clear();
    a.glyphs.coverage.shrink_to_fit();
    return atlases_.emplace(pixelsPerEm, std::move(a)).first->second;
}

// Draws the items in list order over what the target already holds. On return, scissor test and
// blending are off, but so are depth test and culling, so a later 3D pass must enable those
// itself.
void GuiRenderer::draw(const std::vector<const DrawItem*>& items, int width, int height) {
    if (!program_) return;
    // Set before any item is handled, because use() clips to this size and flush() needs the
    // height to flip the scissor box.
    width_ = width;
    height_ = height;
    gl_.Viewport(0, 0, width, height);
    gl_.Disable(GL_DEPTH_TEST);
    gl_.Disable(GL_CULL_FACE);
    gl_.Enable(GL_BLEND);
    gl_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl_.Enable(GL_SCISSOR_TEST);
    gl_.UseProgram(program_);
    gl_.Uniform2f(uScreen_, static_cast<float>(width), static_cast<float>(height));
    gl_.Uniform1i(uTex_, 0);
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindVertexArray(vao_);
    gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    batch_.clear();
    batchTexture_ = 0;
    for (const DrawItem* d : items)
        if (d->visible()) item(*d);
    // The last batch has no state change after it to send it, and it must go out while the scissor
    // test and blending are still on.
    flush();
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.Disable(GL_BLEND);
    gl_.BindVertexArray(0);
}

void GuiRenderer::item(const DrawItem& d) {
    const Rect r = d.rect;
    Color tint = d.color;
    // Disabled items are drawn at half opacity; text() halves its own colour separately.
    if (!d.enabled) tint.a *= 0.5f;
    const Texture* bg = texture(d.background);
    if (hasBackground(d.kind)) {
        if (bg) {
            sprite(r, *bg, tint, d.clip);
        } else {
            // The built-in skin: dark see-through panels, lighter while pressed or focused.
            const float lift = (d.hot || d.focused) ? 0.12f : 0.0f;
            const float alpha = d.kind == DrawKind::Window ? 0.85f : 0.7f;
            // Multiplied by the tint, so an item's colour also shades the skin. A focused box goes
            // from 0.12 to 0.24 in red and green.
            fill(r, Color(0.12f + lift, 0.12f + lift, 0.14f + lift, alpha) * tint, d.clip);
        }
    }
    switch (d.kind) {
        case DrawKind::Texture:
        case DrawKind::Image:
            // An Image with no texture name is a plain coloured rectangle, while a named texture
            // that cannot be loaded draws nothing.
            if (const Texture* t = texture(d.texture))
                sprite(r, *t, tint, d.clip);
            else if (d.kind == DrawKind::Image && d.texture.empty())
                fill(r, tint, d.clip);
            break;
        case DrawKind::Panel:
        case DrawKind::WidgetButton:
        case DrawKind::InputField:
            if (bg)
                sprite(r, *bg, tint, d.clip);
            else
                fill(r, tint, d.clip);
            break;
        case DrawKind::Slider: {
            // A bar a fifth of the height, centred: at height 20 it starts 8 down and is 4 thick.
            const Rect track{r.x, r.y + r.height * 0.4f, r.width, r.height * 0.2f};
            fill(track, Color(0.2f, 0.2f, 0.2f, 0.8f) * tint, d.clip);
            const float span = d.maxValue - d.minValue;
            // An empty range puts the knob at the left end instead of dividing by zero; values
            // outside the range stop at the ends.
            const float t = span != 0 ? std::clamp((d.value - d.minValue) / span, 0.0f, 1.0f) : 0.0f;
            const float knob = std::min(r.height, 16.0f * d.scale);
            // The knob travels the width less its own size, so it never leaves the slider. With
            // width 100, knob 16 and t = 0.5 it starts at 42.
            fill(Rect{r.x + (r.width - knob) * t, r.y + (r.height - knob) * 0.5f, knob, knob},
                 Color(0.85f, 0.85f, 0.85f, 1) * tint, d.clip);
            break;
        }
        default:
            break;
    }
    // Text comes last so that it lies over the background; padding shrinks its box and grows with
    // the canvas scale.
    if (hasText(d.kind) && !d.text.empty())
        text(d, Rect{r.x + d.padding.left * d.scale, r.y + d.padding.top * d.scale,
                     r.width - d.padding.horizontal() * d.scale, r.height - d.padding.vertical() * d.scale});
}

// Selects the state for the quads that follow and must be called before quad(), which records no
// state itself.
void GuiRenderer::use(unsigned texture, int mode, const Rect& clip) {
    const Rect screen{0, 0, static_cast<float>(width_), static_cast<float>(height_)};
    // Compared after cutting to the screen, so clips that differ only off-screen still share a
    // batch.
    const Rect c = clip.intersect(screen);
    if (texture == batchTexture_ && mode == batchMode_ && c.x == batchClip_.x && c.y == batchClip_.y &&
        c.width == batchClip_.width && c.height == batchClip_.height)
        return;
    // The pending quads belong to the old state, so they must be sent before it is overwritten.
    flush();
    batchTexture_ = texture;
    batchMode_ = mode;
    batchClip_ = c;
}

void GuiRenderer::flush() {
    if (batch_.empty()) return;
    const Rect& c = batchClip_;
    // Rounds outwards so that partly covered edge pixels are kept. Sizes are held at 0 or above
    // because glScissor rejects negative ones.
    const int x = static_cast<int>(std::floor(c.x)), y = static_cast<int>(std::floor(c.y));
    const int w = std::max(0, static_cast<int>(std::ceil(c.xMax())) - x);
    const int h = std::max(0, static_cast<int>(std::ceil(c.yMax())) - y);
    // GL counts scissor rows from the bottom: on a 600 pixel screen, a clip at y 100 with height
    // 50 starts at 600 - 150 = 450.
    gl_.Scissor(x, height_ - (y + h), w, h);
    // Bound here rather than in use(), since loading a sprite or atlas while quads are pending
    // changes the binding.
    gl_.BindTexture(GL_TEXTURE_2D, batchTexture_);
    gl_.Uniform1i(uMode_, batchMode_);
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch_.size() * sizeof(Vertex)), batch_.data(),
                   GL_STREAM_DRAW);
    gl_.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch_.size()));
    batch_.clear();
}

void GuiRenderer::quad(const Rect& r, float u0, float v0, float u1, float v1, const Color& c) {
    const Vertex a{r.x, r.y, u0, v0, c.r, c.g, c.b, c.a}, b{r.xMax(), r.y, u1, v0, c.r, c.g, c.b, c.a},
        d{r.xMax(), r.yMax(), u1, v1, c.r, c.g, c.b, c.a}, e{r.x, r.yMax(), u0, v1, c.r, c.g, c.b, c.a};
    // Two triangles sharing the diagonal from top left to bottom right; culling is off, so winding
    // does not matter.
    batch_.insert(batch_.end(), {a, b, d, a, d, e});
}

void GuiRenderer::fill(const Rect& r, const Color& c, const Rect& clip) {
    if (c.a <= 0) return;
    // The white pixel times the vertex colour gives the colour itself, whatever the texture
    // coordinates.
    use(white_, 0, clip);
    quad(r, 0, 0, 1, 1, c);
}

void GuiRenderer::sprite(const Rect& r, const Texture& t, const Color& c, const Rect& clip) {
    if (c.a <= 0) return;  // a fully faded sprite (a damage flash at rest) costs no fill
    use(t.id, 0, clip);
    quad(r, 0, 0, 1, 1, c);
}

// Lays the text out in the given box and appends one quad per glyph, with one atlas per run size.
void GuiRenderer::text(const DrawItem& d, const Rect& r) {
    // A size of 0 or below means 14; others are held between 4 and 200.
    const float base = static_cast<float>(std::clamp(d.fontSize > 0 ? d.fontSize : 14, 4, 200));
    Color c = d.textColor;
    if (!d.enabled) c.a *= 0.5f;
    std::vector<TextRun> runs =
        d.richText ? parseRichText(d.text, base, c) : std::vector<TextRun>{{d.text, base, c}};
    // A scaled canvas draws every size, those of size tags too, in proportion.
    if (d.scale > 0 && d.scale != 1)
        for (TextRun& run : runs)
            run.size = std::clamp(run.size * d.scale, 4.0f, 400.0f);
    for (const PlacedLine& line : layoutRuns(*font_, runs, r, d.alignment, d.wordWrap)) {
        const float baseline = std::round(line.baseline);
        for (const PlacedRun& run : line.runs) {
            // Atlases exist for whole sizes only, so runs of 20.6 and 21.2 both use the one for
            // 21.
            Atlas& a = atlas(static_cast<int>(std::lround(run.size)));
            use(a.texture.id, 1, d.clip);
            // Each run starts on a whole pixel, as does the baseline, which suits the atlas's
            // unfiltered sampling.
            float pen = std::round(run.x);
            for (uint32_t cp : decodeUtf8(run.text)) {
                auto g = a.glyphs.glyphs.find(cp);
                // A character the atlas lacks shows the replacement glyph; if that is missing too,
                // it is skipped and takes no width.
                if (g == a.glyphs.glyphs.end()) g = a.glyphs.glyphs.find(0xFFFD);
                if (g == a.glyphs.glyphs.end()) continue;
                const GlyphBitmap::Glyph& q = g->second;
                quad(Rect{pen + q.x0, baseline + q.y0, q.x1 - q.x0, q.y1 - q.y0}, q.u0, q.v0, q.u1, q.v1,
                     run.color);
                pen += q.advance;
            }
        }
    }
}

}  // namespace sk
