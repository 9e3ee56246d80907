// The shot relay of a first-person weapon: gun type to relay name and value.
#include "game/weapons/WeaponSync_Catcher.h"

#include "game/player/PlayerNetworkController.h"
#include "game/weapons/WeaponScript.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace sk {

void WeaponSync_Catcher::findParts() {
    playerRoot = gameObject()->transform()->root()->gameObject();
    weapScript = GetComponent<WeaponScript>();
    pnc = GetComponentInParent<PlayerNetworkController>();
}

void WeaponSync_Catcher::Start() {
    findParts();
}

void WeaponSync_Catcher::Fire() {
    // A shot can leave before this component's first frame (the weapon fires on the frame it starts).
    if (!weapScript.get()) findParts();
    WeaponScript* w = weapScript.get();
    PlayerNetworkController* c = pnc.get();
    if (!w || !c) return;
    switch (w->GunType) {
        case gunType::MACHINE_GUN:
            c->syncMachineGun(w->errorAngle);
            break;
        case gunType::SHOTGUN:
            c->syncShotGun(w->ShotGun.fractions);
            break;
        case gunType::GRENADE_LAUNCHER:
            c->syncGrenadeLauncher(static_cast<float>(w->grenadeLauncher.initialSpeed));
            break;
        case gunType::KNIFE:
            c->syncKnife();
            break;
    }
}

}  // namespace sk
