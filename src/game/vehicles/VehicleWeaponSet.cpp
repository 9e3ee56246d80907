// Reading a vehicle weapon from template data.
#include "game/vehicles/VehicleWeaponSet.h"

#include <cmath>

#include "platform/core/Content.h"
#include "platform/core/Transform.h"

namespace sk {

// Fills one weapon record from template data, reports values that would keep it from firing, and
// leaves the muzzle and flash paths to a fixup that searches below the root object.
void VehicleWeaponSet::read(Fields& f) {
    f.get("Name", Name);
    f.get("Projectile", Projectile);
    if (Projectile.empty()) f.error("Projectile", "names no template; the weapon cannot fire");
    // A rejected value stays in this local, and Cooldown keeps its default.
    float cooldown = Cooldown;
    if (f.get("Cooldown", cooldown)) {
        if (std::isfinite(cooldown) && cooldown > 0)
            Cooldown = cooldown;
        else
            f.error("Cooldown", "must be a positive number of seconds");
    }
    f.get("InstantiateOverNetwork", InstantiateOverNetwork);
    readClip(f, "clip", clip);
    std::vector<std::string> muzzles, flashes;
    f.get("ShootPos", muzzles);
    f.get("MuzzleFlashes", flashes);
    if (muzzles.empty()) f.error("ShootPos", "lists no muzzle; the weapon cannot fire");
    // Sized now so the fixup can write by index; a path it cannot find leaves a null entry in its
    // place.
    ShootPos.resize(muzzles.size());
    MuzzleFlashes.resize(flashes.size());
    // The path lists are captured by copy because the locals end with this call. The record is
    // captured by address and must not move before the fixup runs.
    f.addFixup([this, muzzles, flashes](GameObject& root) {
        for (size_t i = 0; i < muzzles.size(); ++i)
            if (Transform* t = root.transform()->Find(muzzles[i])) ShootPos[i] = Ref<Transform>(t);
        for (size_t i = 0; i < flashes.size(); ++i)
            if (Transform* t = root.transform()->Find(flashes[i])) MuzzleFlashes[i] = t->gameObject();
    });
}

}  // namespace sk
