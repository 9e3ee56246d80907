// TextMetrics: how wide and tall the GUI takes text to be. Headless every character is 0.55 em and a
// line 1.3 em, so layouts are deterministic; a window client installs the metrics of the font it
// draws with, so the rectangles the GUI lays out hold the text a person sees.
#pragma once

#include <memory>
#include <string_view>

#include "platform/core/WorldSystem.h"

namespace sk {

class World;

class FontMeasure {
public:
    virtual ~FontMeasure() = default;
    // Width of one line of UTF-8 text (no line breaks) in em.
    virtual float widthEm(std::string_view line) const = 0;
    virtual float lineHeightEm() const = 0;
};

class TextMetrics : public WorldSystem {
public:
    explicit TextMetrics(World&) {}
    TextMetrics() = default;  // the headless metrics

    void install(std::shared_ptr<const FontMeasure> font) { font_ = std::move(font); }
    const FontMeasure* font() const { return font_.get(); }

    // Pixels, for a font of `fontSize` pixels to the em.
    float lineWidth(std::string_view line, float fontSize) const;
    float lineHeight(float fontSize) const;

    // The metrics of a world (the headless ones when it has none, or for no world).
    static const TextMetrics& of(const World* world);

private:
    std::shared_ptr<const FontMeasure> font_;
};

}  // namespace sk
