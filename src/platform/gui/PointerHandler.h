// Pointer events of the widget tree. A component that also derives from PointerHandler hears when
// the pointer enters or leaves its object (or a child), and clicks that land on it.
#pragma once

namespace sk {

class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void OnPointerEnter() {}
    virtual void OnPointerExit() {}
    virtual void OnPointerDown() {}
    virtual void OnPointerUp() {}
    // A press and release on the same object.
    virtual void OnPointerClick() {}
};

}  // namespace sk
