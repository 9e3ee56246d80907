// WeaponSync: a third-person weapon on another player's copy. It replays that player's shots from the
// relay's one number per shot: harmless tracers, pellets and grenades, the sound and the flash. Damage
// is only ever dealt on the shooter's own client.
#pragma once

#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"

namespace sk {

class WeaponScript;

class WeaponSync : public Component {
public:
    const char* typeName() const override { return "WeaponSync"; }

    // ---- template data ----
    Ref<WeaponScript> firstPersonWeapon;  // the templates and sound are taken from it at start
    Ref<Transform> firePoint;
    Ref<GameObject> muzzleFlash;
    // Given directly they stand when the first-person weapon has none.
    std::string bullet;
    std::string projectile;
    AudioClip fireAudio;

    // Replays refused because the relayed number made no sense.
    int refused = 0;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;

    void syncMachineGun(float errorAngle);
    void syncShotGun(float fractions);
    void syncGrenadeLauncher(float initialSpeed);
    void syncKnife(float temp);

private:
    Transform* muzzle() const;
    bool accept(const char* what, float value, float most);
    GameObject* spawnLookAlike(const Quaternion& rotation);
    void playShot();
    Sequence flash();
    Sequence machineGunReplay(float errorAngle);
    Sequence shotGunReplay(int pellets);
};

}  // namespace sk
