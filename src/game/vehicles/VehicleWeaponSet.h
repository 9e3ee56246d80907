// VehicleWeaponSet: one weapon of a vehicle (template data): its muzzles, what a shot creates, the time
// between shots, and whether the shot is a networked object (a cannon shell every client sees) or a
// local copy that every client makes for itself (machine-gun bullets).
#pragma once

#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"

namespace sk {

class Fields;

struct VehicleWeaponSet {
    std::string Name;
    std::vector<Ref<Transform>> ShootPos;  // every shot fires one projectile from each, in order
    std::string Projectile;                // template name
    float Cooldown = 0.5f;
    bool InstantiateOverNetwork = false;
    AudioClip clip;
    std::vector<Ref<GameObject>> MuzzleFlashes;

    // Reads one record of a vehicle template ("Name", "ShootPos", "Projectile", "Cooldown",
    // "InstantiateOverNetwork", "clip", "MuzzleFlashes"); object paths are resolved below the root.
    void read(Fields& f);
};

}  // namespace sk
