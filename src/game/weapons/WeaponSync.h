// WeaponSync: a third-person weapon on another player's copy. It replays that player's shots from the
// relay's one number per shot: harmless tracers, pellets and grenades, the sound and the flash. Damage
// is only ever dealt on the shooter's own client. The object is named after its weapon's `weaponName`;
// without a first-person counterpart on this copy (a remote player's copy has none) the weapon's
// templates, sound, gun type and cadence come from the catalogue by that name, so a watcher sees and
// hears a weapon he does not carry himself.
#pragma once

#include <string>

#include "game/weapons/WeaponScript.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"

namespace sk {

class WeaponSync : public Component {
public:
    SK_COMPONENT(WeaponSync)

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
    // Replays ignored because the handler belongs to another gun type than this weapon's.
    int mismatched = 0;
    // Replays dropped because they came faster than twice this weapon's own cadence.
    int dropped = 0;

    // What the replay knows of its weapon once started (from the first-person weapon or the catalogue).
    bool weaponKnown() const { return known_; }
    gunType weaponGunType() const { return gunType_; }
    // Seconds between two shots of this weapon at its own cadence (0: not known, nothing dropped).
    float shotInterval() const { return shotInterval_; }

    // Replays allowed in one burst before the cadence limit applies (jitter bunches a few shots up).
    static constexpr float kBurst = 3;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void OnDisable() override;

    void syncMachineGun(float errorAngle);
    void syncShotGun(float fractions);
    void syncGrenadeLauncher(float initialSpeed);
    void syncKnife(float temp);

private:
    bool allowed(const char* handler, gunType type);
    Transform* muzzle() const;
    bool accept(const char* what, float value, float most);
    GameObject* spawnLookAlike(const Quaternion& rotation);
    void playShot();
    Sequence flash();
    Sequence machineGunReplay(float errorAngle);
    Sequence shotGunReplay(int pellets);

    bool known_ = false;
    gunType gunType_ = gunType::MACHINE_GUN;
    float shotInterval_ = 0;
    float tokens_ = kBurst;
    double lastReplay_ = 0;
    bool mismatchLogged_ = false;
    bool dropLogged_ = false;
};

}  // namespace sk
