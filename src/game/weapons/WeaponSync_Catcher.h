// WeaponSync_Catcher: the first-person weapon's link to the character's network controller. Each shot
// becomes one relay call carrying the gun type's one number, which the other clients replay.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class PlayerNetworkController;
class WeaponScript;

class WeaponSync_Catcher : public Component {
public:
    SK_COMPONENT(WeaponSync_Catcher)

    Ref<GameObject> playerRoot;
    Ref<WeaponScript> weapScript;
    Ref<PlayerNetworkController> pnc;

    void Start() override;
    // One relay for the shot just fired, by the weapon's gun type; nothing without a controller.
    void Fire();

private:
    void findParts();
};

}  // namespace sk
