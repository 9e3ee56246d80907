// EnableHelper: on the local character, keeps its controls (movement, weapons, look) switched on exactly
// while the scene's object tagged "EnableHelper" is active; the match manager turns that object off
// while a menu screen covers the match.
#pragma once

#include <functional>

#include "platform/core/Component.h"

namespace sk {

class FPScontroller;

class EnableHelper : public Component {
public:
    SK_COMPONENT(EnableHelper)

    Ref<FPScontroller> fpsController;
    // The weapon manager and its selected weapon (the character's weapons, when it has them).
    Ref<Component> weaponManager;
    std::function<Component*()> selectedWeapon;
    // The two look components (body yaw and camera pitch).
    Ref<Component> mouseLook1;
    Ref<Component> mouseLook2;
    Ref<GameObject> enablerReferenceObject;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
};

}  // namespace sk
