// FPSMouseLook: turns the local player's view with the look axes. A character carries two: one on its
// root that turns the body (MouseX) and one on its look pivot that tilts the view within limits
// (MouseY). Both turn with the settings' look sensitivity, so a person and a computer player that move
// the look axes alike turn alike. A shot's "Recoil" raises the view for good.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class WeaponManager;
class WeaponScript;

class FPSMouseLook : public Component {
    SK_COMPONENT(FPSMouseLook)

public:
    enum class RotationAxes : int { MouseXAndY = 0, MouseX = 1, MouseY = 2 };

    RotationAxes axes = RotationAxes::MouseXAndY;
    float minimumY = -80, maximumY = 80;
    float rotationY = 0;  // pitch, degrees, positive looks up
    float rotationX = 0;  // yaw in MouseXAndY mode
    // The match's sensitivity, a quarter of it while the selected weapon is aimed; kept for the HUD
    // and the vehicles, it does not steer the turning.
    float sensitivity = 0;
    Ref<WeaponManager> weapManager;
    Ref<WeaponScript> weapScript;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Update() override;

    // Raises the pitch by `amount` degrees; the next look update clamps it again.
    void Recoil(float amount);
};

}  // namespace sk
