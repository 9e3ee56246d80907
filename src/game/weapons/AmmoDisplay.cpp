// The ammunition box and the weapon bar.
#include "game/weapons/AmmoDisplay.h"

#include <algorithm>

#include "game/vehicles/VehicleBehaviour.h"
#include "game/vehicles/VehicleWeaponSet.h"
#include "game/weapons/WeaponManager.h"
#include "game/weapons/WeaponScript.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"

namespace sk {

// Draws the weapon bar and ammunition box for the character that holds the instance slot. Update
// copies the selected weapon's counts into fields and moves one shared opacity, color, towards its
// target; OnGUI draws from those fields and from bar(). currentWeapon and currentVehicleWeapon_
// lag behind the real selection until color has sunk below 0.32, and an entry is highlighted only
// while the two agree.
void AmmoDisplay::Awake() {
    weaponManager = GetComponent<WeaponManager>();
}

void AmmoDisplay::Start() {
    // By now another player's copy has been marked "Remote"; only the own character shows a HUD.
    if (transform()->root()->gameObject()->tag == "Remote") {
        // A remote copy returns without touching instance, which stays with the player's own
        // character.
        display = false;
        return;
    }
    instance.in(world()) = this;
}

void AmmoDisplay::OnDestroy() {
    if (instance.in(world()).get() == this) instance.in(world()) = nullptr;
}

void AmmoDisplay::Update() {
    WeaponManager* m = weaponManager.get();
    WeaponScript* selected = m ? m->SelectedWeapon.get() : nullptr;
    // With nothing selected the last weapon is kept, so the box goes on showing its counts.
    if (selected) weaponscript = selected;
    if (WeaponScript* w = weaponscript.get()) {
        switch (w->GunType) {
            case gunType::MACHINE_GUN:
                bulletsLeft = w->machineGun.bulletsLeft;
                clips = static_cast<float>(w->machineGun.clips);
                break;
            case gunType::SHOTGUN:
                bulletsLeft = w->ShotGun.bulletsLeft;
                clips = static_cast<float>(w->ShotGun.clips);
                break;
            case gunType::GRENADE_LAUNCHER:
                // The grenade count travels in clips, where ammoText reads it for a launcher;
                // bulletsLeft keeps an older value that is not shown.
                clips = static_cast<float>(w->grenadeLauncher.ammoCount);
                break;
            case gunType::KNIFE:
                break;
        }
    }
    // The share of the remaining distance covered in this frame: about 0.33 at 60 frames a second.
    // From 0.05 seconds a frame it is 1, and color jumps straight to its target.
    const float k = Mathf::Clamp01(20 * time().deltaTime);
    if (mode == AmmoDisplayMode::Vehicle) {
        // The same fade on the vehicle's entries: out from the old one, in on the one in use.
        const VehicleBehaviour* v =
            CurrentVehicle.get() ? CurrentVehicle->GetComponent<VehicleBehaviour>() : nullptr;
        const VehicleWeaponSet* set = v ? v->currentWeaponSet() : nullptr;
        const std::string inUse = set ? set->Name : std::string();
        if (inUse != currentVehicleWeapon_) {
            color = Mathf::Lerp(color, 0.3f, k);
            // The name changes only at the faint end of the fade, so the new entry starts dim and
            // brightens from there.
            if (color < 0.32f) currentVehicleWeapon_ = inUse;
        } else if (!inUse.empty()) {
            color = Mathf::Lerp(color, 0.9f, k);
        }
        // The player's currentWeapon is left alone while driving; its fade resumes when mode
        // returns to Player.
        return;
    }
    if (selected != currentWeapon.get()) {
        // While k is below 1, color nears 0.3 without reaching it, hence the limit of 0.32. From
        // 0.9 with k at one third, the gap of 0.6 drops under 0.02 after nine frames. A null
        // selection fades the same way and then clears currentWeapon.
        color = Mathf::Lerp(color, 0.3f, k);
        if (color < 0.32f) currentWeapon = selected;
    } else if (selected) {
        color = Mathf::Lerp(color, 0.9f, k);
    }
}

AmmoDisplay::Bar AmmoDisplay::bar() const {
    Bar b;
    if (mode == AmmoDisplayMode::Vehicle) {
        const VehicleBehaviour* v =
            CurrentVehicle.get() ? CurrentVehicle->GetComponent<VehicleBehaviour>() : nullptr;
        if (!v) return b;
        const VehicleWeaponSet* set = v->currentWeaponSet();
        for (const auto& w : v->Weapons) {
            if (set && w.Name == set->Name && w.Name == currentVehicleWeapon_)
                b.highlighted = static_cast<int>(b.names.size());
            b.names.push_back(w.Name);
        }
        return b;
    }
    const WeaponManager* m = weaponManager.get();
    if (!m) return b;
    const WeaponScript* selected = m->SelectedWeapon.get();
    for (const auto& ref : m->allWeapons) {
        const WeaponScript* w = ref.get();
        if (!w) continue;
        // The size before the push is this entry's index in names. It can be lower than its place
        // in allWeapons, since null references are skipped.
        if (w == currentWeapon.get() && w == selected) b.highlighted = static_cast<int>(b.names.size());
        b.names.push_back(w->weaponName);
    }
    return b;
}

std::string AmmoDisplay::ammoText() const {
    const WeaponScript* w = weaponscript.get();
    if (!w) return {};
    switch (w->GunType) {
        case gunType::KNIFE:
            return "\u221e";
        case gunType::GRENADE_LAUNCHER:
            return str(static_cast<int>(clips));
        default:
            return str(bulletsLeft, " | ", static_cast<int>(clips));
    }
}

Rect AmmoDisplay::ammoBox(float W, float H) {
    // Leaves a margin of 10 pixels: on a 1280 by 720 screen the box spans 1170 to 1270 across and
    // 665 to 710 down.
    return Rect(W - 110, H - 55, 100, 45);
}

Rect AmmoDisplay::barBox(float W, int count, int position) {
    // Boxes shrink only when the row would not fit: at a width of 1280, five entries get 150 each
    // and ten get 128.
    const float each = count > 0 ? std::min(150.0f, W / static_cast<float>(count)) : 150.0f;
    return Rect(each * static_cast<float>(position), 0, each, 30);
}

void AmmoDisplay::OnGUI() {
    if (!display || instance.in(world()).get() != this) return;
    const Display& screen = Component::display();  // `display` is this component's on/off flag
    const float W = static_cast<float>(screen.width()), H = static_cast<float>(screen.height());
    GUI::color = Color(1, 1, 1, 0.9f);
    if (mode == AmmoDisplayMode::Player && weaponscript.get()) GUI::Box(ammoBox(W, H), ammoText());
    const Bar b = bar();
    const int count = static_cast<int>(b.names.size());
    for (int i = 0; i < count; ++i) {
        // With highlighted at -1 no index matches, and the whole bar is drawn at 0.3.
        GUI::color = Color(1, 1, 1, i == b.highlighted ? color : 0.3f);
        GUI::Box(barBox(W, count, i), GUIContent::Literal(b.names[static_cast<size_t>(i)]));
    }
}

}  // namespace sk
