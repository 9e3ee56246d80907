// Replaying another player's shots on this client.
#include "game/weapons/WeaponSync.h"

#include <cmath>

#include "game/weapons/Bullet.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/WeaponScript.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/physics/Physics.h"

namespace sk {

namespace {
// Beyond these a relayed number is no shot any weapon of ours could fire.
constexpr float kMostSpread = 90;
constexpr float kMostPellets = 64;
constexpr float kMostLaunchSpeed = 1000;
}  // namespace

void WeaponSync::Deserialize(Fields& f) {
    f.getComponentRef("firstPersonWeapon", firstPersonWeapon);
    f.getRef("firePoint", firePoint);
    f.getRef("muzzleFlash", muzzleFlash);
    f.get("bullet", bullet);
    f.get("projectile", projectile);
    readClip(f, "fireAudio", fireAudio);
}

void WeaponSync::Awake() {
    onMessage("syncMachineGun", &WeaponSync::syncMachineGun);
    onMessage("syncShotGun", &WeaponSync::syncShotGun);
    onMessage("syncGrenadeLauncher", &WeaponSync::syncGrenadeLauncher);
    onMessage("syncKnife", &WeaponSync::syncKnife);
}

void WeaponSync::Start() {
    if (GameObject* f = muzzleFlash.get()) f->SetActive(false);
    const WeaponScript* w = firstPersonWeapon.get();
    if (!w) return;
    auto take = [](std::string& to, const std::string& from) {
        if (!from.empty()) to = from;
    };
    auto takeClip = [](AudioClip& to, const AudioClip& from) {
        if (!from.empty()) to = from;
    };
    switch (w->GunType) {
        case gunType::MACHINE_GUN:
            take(bullet, w->machineGun.bullet);
            takeClip(fireAudio, w->machineGun.fireSound);
            break;
        case gunType::SHOTGUN:
            take(bullet, w->ShotGun.bullet);
            takeClip(fireAudio, w->ShotGun.fireSound);
            break;
        case gunType::GRENADE_LAUNCHER:
            take(projectile, w->grenadeLauncher.projectile);
            takeClip(fireAudio, w->grenadeLauncher.fireSound);
            break;
        case gunType::KNIFE:
            takeClip(fireAudio, w->knife.fireSound);
            break;
    }
}

Transform* WeaponSync::muzzle() const {
    return firePoint.get() ? firePoint.get() : transform();
}

bool WeaponSync::accept(const char* what, float value, float most) {
    if (std::isfinite(value) && value >= 0 && value <= most) return true;
    ++refused;
    log().warning(str("WeaponSync on '", gameObject()->name, "': \"", what, "\" with ", value,
                      ", which no weapon fires; not replayed"));
    return false;
}

GameObject* WeaponSync::spawnLookAlike(const Quaternion& rotation) {
    if (bullet.empty()) return nullptr;
    GameObject* b = world().instantiate(bullet, muzzle()->position(), rotation);
    if (b)
        for (auto* x : b->GetComponentsInChildren<Bullet>(true))
            x->doDamage = false;
    return b;
}

void WeaponSync::playShot() {
    if (fireAudio.empty()) return;
    if (auto* source = GetComponent<AudioSource>()) {
        source->clip = fireAudio;
        source->Play();
    }
}

Sequence WeaponSync::flash() {
    GameObject* f = muzzleFlash.get();
    if (!f) co_return;
    f->SetActive(true);
    co_await seconds(0.04);
    if (GameObject* g = muzzleFlash.get()) g->SetActive(false);
}

void WeaponSync::syncMachineGun(float errorAngle) {
    if (!accept("syncMachineGun", errorAngle, kMostSpread)) return;
    stopAllSequences();
    startSequence(machineGunReplay(errorAngle), "machine-gun replay");
}

Sequence WeaponSync::machineGunReplay(float errorAngle) {
    const Quaternion own = muzzle()->rotation();
    spawnLookAlike(Quat::Euler(random().insideUnitSphere() * errorAngle) * own);
    playShot();
    co_await flash();
}

void WeaponSync::syncShotGun(float fractions) {
    if (!accept("syncShotGun", fractions, kMostPellets)) return;
    stopAllSequences();
    startSequence(shotGunReplay(static_cast<int>(fractions)), "shotgun replay");
}

Sequence WeaponSync::shotGunReplay(int pellets) {
    const Quaternion own = muzzle()->rotation();
    // Replayed pellets always spread by 3 degrees: the shooter's own spread does not travel.
    for (int i = 0; i < pellets; ++i)
        spawnLookAlike(Quat::Euler(random().insideUnitSphere() * 3.0f) * own);
    playShot();
    co_await flash();
}

void WeaponSync::syncGrenadeLauncher(float initialSpeed) {
    if (!accept("syncGrenadeLauncher", initialSpeed, kMostLaunchSpeed)) return;
    if (!projectile.empty()) {
        Transform* fp = muzzle();
        if (GameObject* g = world().instantiate(projectile, fp->position(), fp->rotation())) {
            if (auto* p = g->GetComponent<Projectile>()) p->isRemote = true;
            if (auto* body = g->GetComponent<Rigidbody>())
                body->AddForce(g->transform()->forward() * initialSpeed * 50.0f, ForceMode::Force);
            GameObject* root = transform()->root()->gameObject();
            for (Collider* mine : g->GetComponentsInChildren<Collider>(true))
                for (Collider* theirs : root->GetComponentsInChildren<Collider>(true))
                    Physics::IgnoreCollision(*mine, *theirs);
        }
    }
    playShot();
}

void WeaponSync::syncKnife(float) {
    playShot();
}

}  // namespace sk
