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

// Adds the weapon component types, from the weapon script itself to pick-ups, projectiles and view
// animations, to the registry the caller passes in. It runs straight through, keeps no state of
// its own and hands over types only, without creating a component. A new weapon component needs
// its header included above and its own line here.
void registerWeaponComponents(ComponentRegistry& registry) {
    registry.add<WeaponScript>();
    registry.add<WeaponSync_Catcher>();
    registry.add<WeaponSync>();
    registry.add<WeaponManager>();
    registry.add<Bullet>();
    registry.add<Projectile>();
    registry.add<ExplosionDamage>();
    registry.add<TimedRemoval>();
    registry.add<WeaponItem>();
    registry.add<WeaponPickUp>();
    registry.add<PickUpSpawner>();
    registry.add<WeaponCrosshair>();
    registry.add<AmmoDisplay>();
    registry.add<SniperScope>();
    registry.add<AmmoDeactivator>();
    registry.add<Flashlight>();
    registry.add<WeaponAnimation>();
    // Deriving from WeaponAnimation does not register this type; it needs its own entry to be
    // known as a separate component.
    registry.add<SniperAnimation>();
    registry.add<WeaponSlot>();
}

}  // namespace sk
