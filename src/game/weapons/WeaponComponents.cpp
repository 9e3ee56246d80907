// The weapon component types by name.
#include "game/weapons/WeaponComponents.h"

#include "game/weapons/AmmoDeactivator.h"
#include "game/weapons/AmmoDisplay.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/ExplosionDamage.h"
#include "game/weapons/Flashlight.h"
#include "game/weapons/PickUpSpawner.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/SniperScope.h"
#include "game/weapons/TimedRemoval.h"
#include "game/weapons/WeaponAnimation.h"
#include "game/weapons/WeaponCrosshair.h"
#include "game/weapons/WeaponItem.h"
#include "game/weapons/WeaponManager.h"
#include "game/weapons/WeaponPickUp.h"
#include "game/weapons/WeaponScript.h"
#include "game/weapons/WeaponSlot.h"
#include "game/weapons/WeaponSync.h"
#include "game/weapons/WeaponSync_Catcher.h"
#include "platform/core/Content.h"

namespace sk {

void registerWeaponComponents(ComponentRegistry& registry) {
    registry.add<WeaponScript>("WeaponScript");
    registry.add<WeaponSync_Catcher>("WeaponSync_Catcher");
    registry.add<WeaponSync>("WeaponSync");
    registry.add<WeaponManager>("WeaponManager");
    registry.add<Bullet>("Bullet");
    registry.add<Projectile>("Projectile");
    registry.add<ExplosionDamage>("ExplosionDamage");
    registry.add<TimedRemoval>("TimedRemoval");
    registry.add<WeaponItem>("WeaponItem");
    registry.add<WeaponPickUp>("WeaponPickUp");
    registry.add<PickUpSpawner>("PickUpSpawner");
    registry.add<WeaponCrosshair>("WeaponCrosshair");
    registry.add<AmmoDisplay>("AmmoDisplay");
    registry.add<SniperScope>("SniperScope");
    registry.add<AmmoDeactivator>("AmmoDeactivator");
    registry.add<Flashlight>("Flashlight");
    registry.add<WeaponAnimation>("WeaponAnimation");
    registry.add<SniperAnimation>("SniperAnimation");
    registry.add<WeaponSlot>("WeaponSlot");
}

}  // namespace sk
