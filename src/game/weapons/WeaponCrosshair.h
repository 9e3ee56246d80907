// WeaponCrosshair: the local player's crosshair, four bars around the screen centre whose gap widens
// with each single shot, while an automatic fires, and while walking, and eases back to rest. It is
// not drawn while aiming or in a vehicle.
#pragma once

#include <string>

#include "platform/core/Component.h"

namespace sk {

class FPScontroller;
class WeaponManager;
class WeaponScript;
struct Rect;

class WeaponCrosshair : public Component {
    SK_COMPONENT(WeaponCrosshair)

public:
    std::string crosshairTexture = "crosshair";
    float length = 15;
    float width = 1;
    bool dynamicCrosshair = true;
    float crosshairResponce = 60;
    float defaultDistance = 40;
    float smooth = 0.3f;
    bool crosshair = true;
    float distance = 0;
    Ref<FPScontroller> motor;
    Ref<WeaponManager> weaponManager;
    Ref<WeaponScript> weaponScript;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Update() override;
    void OnGUI() override;

    // The four bars (left, right, top, bottom) on a screen of W x H pixels, each placed on whole pixels.
    struct Bars {
        float x[4], y[4], w[4], h[4];
    };
    Bars bars(float W, float H) const;
    // Drawn at all: no vehicle, not aiming, the gap at most half the screen height.
    bool shown(float H) const;

private:
    int lastShots_ = -1;
};

}  // namespace sk
