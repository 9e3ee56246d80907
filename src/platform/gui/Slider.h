// Slider: a value within minValue..maxValue, set by pressing or dragging along it.
#pragma once

#include <functional>
#include <vector>

#include "platform/gui/Widget.h"

namespace sk {

class Slider : public Widget {
public:
    SK_COMPONENT(Slider)
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    std::vector<std::function<void(float)>> onValueChanged;

    float value() const { return value_; }
    // Clamped to the range (and rounded with wholeNumbers); listeners hear of a change.
    void setValue(float v);
    // Changes the value without telling the listeners.
    void setValueWithoutNotify(float v);
    void setRange(float minV, float maxV);

    void Deserialize(Fields& f) override;
    void record(DisplayList& list, const Rect& area, const DrawItem& base) override;

private:
    float clampValue(float v) const;
    float value_ = 0;
    std::vector<WidgetBinding> bindings_;
};

}  // namespace sk
