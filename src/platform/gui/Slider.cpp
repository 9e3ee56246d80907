// Slider: a value within a range.
#include "platform/gui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Content.h"

namespace sk {

// Keeps a number inside a range whose two ends may be given either way round. Each path that
// writes the value, be it template data, a setter or a new range, goes through the same clamp.
// Only setValue tells anyone: first the listeners, then the template's bindings, and only if the
// clamped value differs from the old one.
float Slider::clampValue(float v) const {
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // NaN compares false with both bounds, so the clamp below would let it through.
    if (!(v == v)) v = lo;  // NaN
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::setValueWithoutNotify(float v) {
    value_ = clampValue(v);
}

void Slider::setValue(float v) {
    float next = clampValue(v);
    if (next == value_) return;
    value_ = next;
    // Runs over a copy, so a listener may add or remove listeners while it is called.
    for (auto& l : std::vector(onValueChanged))
        l(value_);
    fire(bindings_, value_);
}

void Slider::setRange(float minV, float maxV) {
    minValue = minV;
    maxValue = maxV;
    value_ = clampValue(value_);
}

void Slider::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("minValue", minValue);
    f.get("maxValue", maxValue);
    f.get("wholeNumbers", wholeNumbers);
    f.get("interactable", interactable);
    // The bounds and wholeNumbers are read before this, because the clamp below depends on them.
    float v = value_;
    f.get("value", v);
    value_ = clampValue(v);
    readBindings(f, "onValueChanged", bindings_);
    // A slider's bindings send the new value, whatever passValue or argument the template gives.
    for (auto& b : bindings_)
        b.passValue = true;
}

void Slider::record(DisplayList& list, const Rect& area, const DrawItem& base) {
    DrawItem i = base;
    i.kind = DrawKind::Slider;
    i.rect = area;
    i.color = color;
    i.value = value_;
    i.minValue = minValue;
    i.maxValue = maxValue;
    i.enabled = interactable;
    i.raycastTarget = raycastTarget;
    list.add(std::move(i));
}

}  // namespace sk
