// Replaying another player's shots on this client.
#include "game/weapons/WeaponSync.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "game/weapons/Bullet.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/WeaponCatalogue.h"
#include "game/weapons/WeaponScript.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/core/WorldStatic.h"
#include "platform/physics/Physics.h"

namespace sk {

namespace {
// Beyond these a relayed number is no shot any weapon of ours could fire.
constexpr float kMostSpread = 90;
// The shotgun's number becomes a loop count that builds one object per step, so this caps what one
// message can create: 64 passes, 65 is refused.
constexpr float kMostPellets = 64;
constexpr float kMostLaunchSpeed = 1000;

// What a replay takes from a first-person weapon.
struct WeaponLook {
    gunType type = gunType::MACHINE_GUN;
    std::string bullet, projectile;
    AudioClip fireAudio;
    float shotInterval = 0;  // seconds between two shots at the weapon's own cadence
};

// Copies values out of the weapon, so the result outlives it; lookUp() destroys its source right
// after. Each case replaces the whole struct, which is why l.type is passed back in.
WeaponLook lookOf(const WeaponScript& w) {
    WeaponLook l;
    l.type = w.GunType;
    switch (w.GunType) {
        case gunType::MACHINE_GUN:
            l = {l.type, w.machineGun.bullet, {}, w.machineGun.fireSound, w.machineGun.fireRate};
            break;
        case gunType::SHOTGUN:
            l = {l.type, w.ShotGun.bullet, {}, w.ShotGun.fireSound, w.ShotGun.fireRate};
            break;
        case gunType::GRENADE_LAUNCHER: {
            const auto& g = w.grenadeLauncher;
            // A launch, then the wait and the reload before the next one.
            l = {l.type, {}, g.projectile, g.fireSound, g.shotDelay + g.waitBeforeReload + g.reloadTime};
            break;
        }
        case gunType::KNIFE:
            l = {l.type, {}, {}, w.knife.fireSound, w.knife.fireRate};
            break;
    }
    // A negative interval becomes 0, which allowed() takes as no cadence limit. With 0 as the
    // first argument a NaN also ends up as 0.
    l.shotInterval = std::max(0.0f, l.shotInterval);
    return l;
}

// The catalogue's weapons by name, read once per world from their first-person templates.
WorldStatic<std::map<std::string, std::optional<WeaponLook>>> catalogueLooks;

const std::optional<WeaponLook>& lookUp(World& world, const std::string& weaponName) {
    auto& cache = catalogueLooks.in(world);
    if (auto it = cache.find(weaponName); it != cache.end()) return it->second;
    // The empty entry goes in before the catalogue is asked, so a failed name is remembered too
    // and warns once per world. The reference stays valid because later map insertions do not move
    // it.
    std::optional<WeaponLook>& look = cache[weaponName];
    auto entry = WeaponCatalogue::find(world.content(), weaponName);
    if (!entry.ok()) {
        world.log().warning(str("WeaponSync: no catalogue weapon \"", weaponName, "\": ", entry.error()));
        return look;
    }
    // Built under a hidden holder: its components read their data but never wake up.
    GameObject* holder = world.createObject("catalogue look-up");
    holder->SetActive(false);
    if (GameObject* built =
            world.instantiate(entry.value().Prefab, {}, Quaternion{1, 0, 0, 0}, holder->transform()))
        if (auto* w = built->GetComponentInChildren<WeaponScript>(true)) look = lookOf(*w);
    world.destroy(holder);
    if (!look)
        world.log().warning(
            str("WeaponSync: the catalogue weapon \"", weaponName, "\" has no weapon script"));
    return look;
}

const char* handlerOf(gunType type) {
    switch (type) {
        case gunType::MACHINE_GUN:
            return "syncMachineGun";
        case gunType::SHOTGUN:
            return "syncShotGun";
        case gunType::GRENADE_LAUNCHER:
            return "syncGrenadeLauncher";
        case gunType::KNIFE:
            return "syncKnife";
    }
    return "?";
}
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
    std::optional<WeaponLook> look;
    if (const WeaponScript* w = firstPersonWeapon.get())
        look = lookOf(*w);
    else  // a remote copy carries no first-person weapons: the catalogue knows this one by its name
        look = lookUp(world(), gameObject()->name);
    // Without a look known_ stays false: the template's own bullet, projectile and sound are used,
    // and neither gun type nor cadence is checked.
    if (!look) return;
    // Each is taken only when the weapon has one; what the template gives stands otherwise.
    if (!look->bullet.empty()) bullet = look->bullet;
    if (!look->projectile.empty()) projectile = look->projectile;
    if (!look->fireAudio.empty()) fireAudio = look->fireAudio;
    known_ = true;
    gunType_ = look->type;
    shotInterval_ = look->shotInterval;
}

void WeaponSync::OnDisable() {
    // Hidden mid-flash (a weapon switch, a death): the flash's own wait ended with the object.
    if (GameObject* f = muzzleFlash.get()) f->SetActive(false);
}

// Decides whether a shot is replayed, first by gun type and then by a token bucket: a replay costs
// one token and passing time refills them. Handlers that check their number call accept() first,
// so a refused number costs no token.
bool WeaponSync::allowed(const char* handler, gunType type) {
    if (!known_) return true;  // a weapon set up by hand: nothing to hold it against
    if (type != gunType_) {
        ++mismatched;
        if (!mismatchLogged_) {
            mismatchLogged_ = true;
            log().warning(str("WeaponSync on '", gameObject()->name, "': \"", handler,
                              "\" for a weapon that fires \"", handlerOf(gunType_), "\"; ignored"));
        }
        return false;
    }
    if (shotInterval_ <= 0) return true;
    // Up to twice the weapon's own cadence, with a few shots of slack for jitter.
    const double now = time().time;
    // With an interval of 0.1 s, a gap of 0.05 s refills 0.05 * 2 / 0.1 = 1 token. The cap of 3
    // keeps a long pause from saving up more: of four shots in the same frame, the fourth is
    // dropped.
    tokens_ = std::min(kBurst, tokens_ + static_cast<float>((now - lastReplay_) * 2.0 / shotInterval_));
    // Moved on even when the shot is then dropped, because the elapsed time is already in tokens_
    // and would otherwise be credited twice.
    lastReplay_ = now;
    if (tokens_ < 1) {
        ++dropped;
        if (!dropLogged_) {
            dropLogged_ = true;
            log().warning(str("WeaponSync on '", gameObject()->name,
                              "': shots come faster than the weapon fires; "
                              "the extra ones are not replayed"));
        }
        return false;
    }
    tokens_ -= 1;
    return true;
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

// Returns null without a bullet template; the replays ignore the result, so the sound and flash
// still follow.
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
    // Looked up again after the wait: the flash object may have been destroyed meanwhile, and f
    // would then dangle.
    if (GameObject* g = muzzleFlash.get()) g->SetActive(false);
}

void WeaponSync::syncMachineGun(float errorAngle) {
    if (!accept("syncMachineGun", errorAngle, kMostSpread) ||
        !allowed("syncMachineGun", gunType::MACHINE_GUN))
        return;
    // Ends the previous replay along with its flash wait. With shots 0.03 s apart, the old 0.04 s
    // wait would otherwise switch the new flash off after 0.01 s.
    stopAllSequences();
    startSequence(machineGunReplay(errorAngle), "machine-gun replay");
}

Sequence WeaponSync::machineGunReplay(float errorAngle) {
    const Quaternion own = muzzle()->rotation();
    // A random point in the unit sphere scaled by errorAngle turns each axis by at most that many
    // degrees: 2 gives -2 to 2, and 0 fires straight along the muzzle.
    spawnLookAlike(Quat::Euler(random().insideUnitSphere() * errorAngle) * own);
    playShot();
    co_await flash();
}

void WeaponSync::syncShotGun(float fractions) {
    if (!accept("syncShotGun", fractions, kMostPellets) || !allowed("syncShotGun", gunType::SHOTGUN)) return;
    stopAllSequences();
    // The cast drops the fraction, so 7.9 gives 7 pellets; accept() has already bounded the value.
    // 0 gives no pellets but still the sound and flash.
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

// Plays no flash, so it needs no sequence and leaves running ones alone. Without a projectile
// template only the sound is replayed.
void WeaponSync::syncGrenadeLauncher(float initialSpeed) {
    if (!accept("syncGrenadeLauncher", initialSpeed, kMostLaunchSpeed) ||
        !allowed("syncGrenadeLauncher", gunType::GRENADE_LAUNCHER))
        return;
    if (!projectile.empty()) {
        Transform* fp = muzzle();
        if (GameObject* g = world().instantiate(projectile, fp->position(), fp->rotation())) {
            if (auto* p = g->GetComponent<Projectile>()) p->isRemote = true;
            // The launch force grows in step with the relayed speed: 20 gives a force of 1000
            // along the grenade's forward axis.
            if (auto* body = g->GetComponent<Rigidbody>())
                body->AddForce(g->transform()->forward() * initialSpeed * 50.0f, ForceMode::Force);
            // The grenade starts at the muzzle, where it could hit the shooter's own body. Each of
            // its colliders therefore ignores each one under the topmost object: 2 against 10
            // makes 20 calls.
            GameObject* root = transform()->root()->gameObject();
            for (Collider* mine : g->GetComponentsInChildren<Collider>(true))
                for (Collider* theirs : root->GetComponentsInChildren<Collider>(true))
                    physics().ignoreCollision(*mine, *theirs);
        }
    }
    playShot();
}

void WeaponSync::syncKnife(float) {
    // The relayed number is unused, so there is nothing for accept() to check; gun type and
    // cadence still apply.
    if (!allowed("syncKnife", gunType::KNIFE)) return;
    playShot();
}

}  // namespace sk
