// Button: a clickable widget. A click (press and release on it) runs the onClick listeners and the
// bindings of its template data, unless it is not interactable.
#pragma once

#include <functional>
#include <vector>

#include "platform/gui/Widget.h"

namespace sk {

class Button : public Widget {
public:
    SK_COMPONENT(Button)
    bool interactable = true;
    std::vector<std::function<void()>> onClick;

    // Runs the click as if the player had clicked it.
    void click();

    void Deserialize(Fields& f) override;
    void record(DisplayList& list, const Rect& area, const DrawItem& base) override;

private:
    std::vector<WidgetBinding> bindings_;
};

}  // namespace sk
