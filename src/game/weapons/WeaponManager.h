// WeaponManager: the character's carried weapons. It builds them from the loadout when the character
// starts, draws the first, and switches on the number keys, the scroll wheel and the two switch keys,
// holstering the old weapon for `SwitchTime` before the new one is drawn.
#pragma once

#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class WeaponScript;

class WeaponManager : public Component {
public:
    SK_COMPONENT(WeaponManager)

    // ---- template data ----
    float SwitchTime = 0.5f;
    AudioClip takeInAudio;

    // ---- run time ----
    Ref<WeaponScript> SelectedWeapon;
    int index = 0;
    std::vector<Ref<WeaponScript>> allWeapons;
    std::vector<Ref<WeaponScript>> availableWeapons;
    bool canSwitch = false;
    bool Initialized = false;
    // The view's rest (field of view, camera rotation), taken by the first weapon that starts and
    // shared by all of them.
    bool viewRestTaken = false;
    float restFov = 60;
    Quaternion restCameraRotation{1, 0, 0, 0};

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void Update() override;

    // Builds the carried weapons from the world's loadout (see WeaponCatalogue::loadout).
    void build();
    void TakeFirstWeapon(GameObject* next);
    void SwitchWeapons(GameObject* current, GameObject* next);
    void HideAllWeapons();

private:
    Sequence switchSequence(Ref<GameObject> current, Ref<GameObject> next);
    GameObject* weaponAt(int position) const;
    void publishWeaponName();
};

}  // namespace sk
