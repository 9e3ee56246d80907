// LookFromMouse: turns a character with the look axes: "Mouse X" turns the whole character about its
// up axis, "Mouse Y" tilts its view within limits. A shot's "Recoil" message raises the view for good.
// The computer players aim through it exactly as a person with a mouse would.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class LookFromMouse : public Component {
public:
    const char* typeName() const override { return "LookFromMouse"; }

    float sensitivityX = 10;  // degrees per unit of the axis
    float sensitivityY = 10;
    float minimumY = -60, maximumY = 60;
    Ref<Transform> view;  // the tilting part (the movement controller's look object by default)
    float rotationY = 0;  // degrees above the horizon

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void Recoil(float degrees);
};

}  // namespace sk
