// AmmoDisplay: the local player's ammunition box (bottom right: "30 | 90", the grenades, or "∞" for
// a knife) and the weapon bar across the top, whose highlight fades out and in on a switch. One per
// client, on the weapon manager of the player's own character; other players' copies have none. While
// the player drives (mode Vehicle, set by the vehicle on entry and back to Player on the way out) the
// bar lists the vehicle's weapons instead, and there is no ammunition box.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"
#include "platform/gui/Rect.h"

namespace sk {

class WeaponManager;
class WeaponScript;

enum class AmmoDisplayMode : int { Player = 0, Vehicle = 1 };

class AmmoDisplay : public Component {
    SK_COMPONENT(AmmoDisplay)

public:
    static inline WorldStatic<Ref<AmmoDisplay>> instance;

    AmmoDisplayMode mode = AmmoDisplayMode::Player;
    Ref<GameObject> CurrentVehicle;
    bool display = true;
    int bulletsLeft = 0;
    float clips = 0;
    Ref<WeaponScript> weaponscript;
    Ref<WeaponManager> weaponManager;
    Ref<WeaponScript> currentWeapon;
    float color = 0;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void Update() override;
    void OnGUI() override;

    // What the ammunition box reads for the weapon shown ("" for none).
    std::string ammoText() const;
    // The ammunition box and the bar's boxes on a screen of W pixels across and H down.
    static Rect ammoBox(float W, float H);
    static Rect barBox(float W, int count, int position);

private:
    // The bar's entries: the names, which one is highlighted (-1: none) and at what opacity.
    struct Bar {
        std::vector<std::string> names;
        int highlighted = -1;
    };
    Bar bar() const;
    std::string currentVehicleWeapon_;  // the vehicle entry highlighted in the bar
};

}  // namespace sk
