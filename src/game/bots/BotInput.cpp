// The computer player's decisions, turned into keys, buttons and look axes.
#include "game/bots/BotInput.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/match/MatchKeys.h"
#include "game/match/PlayerTeam.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/FPScontroller.h"
#include "game/player/PlayerDamage.h"
#include "game/ui/Settings.h"
#include "game/weapons/WeaponItem.h"
#include "game/weapons/WeaponManager.h"
#include "game/weapons/WeaponPickUp.h"
#include "game/weapons/WeaponScript.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Physics.h"

namespace sk {

namespace {

constexpr float kRadToDeg = 57.2957795f;

Vector3 chest(const GameObject& o) {
    return o.transform()->position() + Vector3(0, 1.2f, 0);
}

Transform* viewOf(GameObject& me) {
    if (auto* motor = me.GetComponent<FPScontroller>(); motor && motor->lookObj.get())
        return motor->lookObj->transform();
    return me.transform();
}

}  // namespace

BotInput::BotInput(World& world, uint64_t seed) : BotInput(world, seed, Settings{}) {}
BotInput::BotInput(World& world, uint64_t seed, Settings settings)
    : world_(world), random_(seed), settings_(settings) {}

GameObject* BotInput::ownCharacter() const {
    RoomMultiplayerMenu* menu = RoomMultiplayerMenu::instance.in(world_).get();
    GameObject* me = menu ? menu->Player.get() : nullptr;
    if (!me) me = world_.findWithTag("Player");
    return me && !me->destroying() && me->activeInHierarchy() ? me : nullptr;
}

bool BotInput::canSee(const Vector3& eye, GameObject& other) const {
    const Vector3 to = chest(other);
    RaycastHit hit;
    if (!world_.system<Physics>().linecast(eye, to, hit)) return true;
    const Transform* t = hit.collider->transform();
    return t == other.transform() || t->IsChildOf(other.transform());
}

GameObject* BotInput::pickTarget(GameObject& me, const Vector3& eye, bool& visible) const {
    auto* net = world_.findSystem<NetworkClient>();
    std::string myTeam, mode;
    if (net && net->inRoom()) {
        myTeam = teamOf(net->localPlayer());
        net->room()->get(MatchKeys::GameMode, mode);
    }
    GameObject* bestSeen = nullptr;
    GameObject* bestAny = nullptr;
    float seenDist = settings_.sightRange, anyDist = 1e9f;
    for (PlayerDamage* other : world_.findObjectsOfType<PlayerDamage>()) {
        GameObject* o = other->gameObject();
        // A copy that died here is a corpse; how much health the copy shows is no reason to hold fire, as
        // the owner alone decides a death.
        if (o == &me || o->destroying() || !o->activeInHierarchy() || other->weKilled) continue;
        if (auto* view = o->GetComponent<NetworkView>(); view && mode != "DM" && !myTeam.empty())
            if (teamOf(view->owner()) == myTeam) continue;
        const float d = Vec3::Distance(me.transform()->position(), o->transform()->position());
        if (d < anyDist) anyDist = d, bestAny = o;
        if (d < seenDist && canSee(eye, *o)) seenDist = d, bestSeen = o;
    }
    visible = bestSeen != nullptr;
    return bestSeen ? bestSeen : bestAny;
}

namespace {

bool isGun(const WeaponScript& w) {
    return w.GunType == gunType::MACHINE_GUN || w.GunType == gunType::SHOTGUN;
}

// Rounds a weapon can still fire, the magazine and the reserve together; the knife never runs out.
int roundsOf(const WeaponScript& w) {
    switch (w.GunType) {
        case gunType::MACHINE_GUN:
        case gunType::SHOTGUN:
            return std::max(0, w.magazine()) + std::max(0, w.reserve());
        case gunType::GRENADE_LAUNCHER:
            return std::max(0, w.grenadeLauncher.ammoCount);
        case gunType::KNIFE:
            return 1;
    }
    return 0;
}

}  // namespace

template <typename Tap>
void BotInput::chooseWeapon(WeaponManager& manager, WeaponScript& weapon, GameObject* enemy,
                            bool enemyInSight, double now, Tap&& tap) {
    const bool dry = weapon.magazine() <= 0 && weapon.GunType != gunType::KNIFE;
    // A person reloads an empty magazine at once, and a half-empty one when nobody is in sight.
    const int perClip =
        weapon.GunType == gunType::SHOTGUN ? weapon.ShotGun.bulletsPerClip : weapon.machineGun.bulletsPerClip;
    const bool low = isGun(weapon) && weapon.magazine() * 2 < perClip && !enemyInSight;
    if ((dry || low) && isGun(weapon) && weapon.reserve() > 0) {
        if (!weapon.isReload) {
            tap("r");
            ++reloads;
        }
        return;
    }
    if (weapon.isReload || !manager.canSwitch) return;

    // The weapons worth drawing: guns with rounds first, then the launcher, the knife when nothing else
    // is left or an enemy is at arm's length.
    const float near =
        enemy ? Vec3::Distance(enemy->transform()->position(), weapon.transform()->root()->position()) : 1e9f;
    std::vector<int> guns, launchers;
    int knife = -1;
    const int count = std::min<int>(static_cast<int>(manager.allWeapons.size()), 9);
    for (int i = 0; i < count; ++i) {
        const WeaponScript* w = manager.allWeapons[static_cast<size_t>(i)].get();
        if (!w || i == manager.index) continue;
        if (w->GunType == gunType::KNIFE)
            knife = i;
        else if (roundsOf(*w) > 0)
            (w->GunType == gunType::GRENADE_LAUNCHER ? launchers : guns).push_back(i);
    }
    auto pick = [&](const std::vector<int>& from) {
        return from[static_cast<size_t>(random_.Range(0, int(from.size())))];
    };
    int want = -1;
    const bool knifeInHand = weapon.GunType == gunType::KNIFE;
    if (dry || (knifeInHand && near > 2 * settings_.knifeReach && !(guns.empty() && launchers.empty()))) {
        // Out of rounds, or a knife against someone out of reach: the best weapon that can still fire.
        want = !guns.empty() ? pick(guns) : !launchers.empty() ? pick(launchers) : dry ? knife : -1;
    } else if (!knifeInHand && knife >= 0 && near < settings_.knifeReach) {
        want = knife;
    } else if (now >= nextSwitch_) {
        // Now and then another weapon, for variety; never an empty one.
        if (nextSwitch_ > 0) {
            std::vector<int> any = guns;
            any.insert(any.end(), launchers.begin(), launchers.end());
            if (!any.empty()) want = pick(any);
        }
        nextSwitch_ = now + settings_.switchEvery * random_.Range(0.7f, 1.3f);
    }
    if (want < 0) return;
    keyName_ = std::to_string(want + 1);
    tap(keyName_.c_str());
    ++switches;
}

void BotInput::trackProgress(GameObject& me, double now) {
    const Vector3 p = me.transform()->position();
    if (progressCheck_ == 0) {
        // The first look only marks where it stands.
        progressFrom_ = p;
        progressCheck_ = now + 1.0;
    } else if (now >= progressCheck_) {
        const Vector3 d = p - progressFrom_;
        movedLately_ = std::sqrt(d.x * d.x + d.z * d.z);
        progressFrom_ = p;
        progressCheck_ = now + 1.0;
        progressFresh_ = true;
    }
}

bool BotInput::unstick(InputSnapshot& next, double now) {
    // Walking on for a second without getting anywhere: a crate, a wall or a ramp's edge is in the way.
    // It steps sideways for a while, past the obstacle's edge; blocked that way too, it tries the other.
    if (progressFresh_ && movedLately_ < 0.5f) {
        progressFresh_ = false;
        const bool detouring = now < sidestepUntil_;
        if (!detouring || movedLately_ < 0.2f) {
            sidestep_ = detouring ? -sidestep_ : (random_.Range(0, 2) == 0 ? -1.0f : 1.0f);
            sidestepUntil_ = now + random_.Range(1.5f, 3.0f);
            next.keysHeld.insert("space");
        }
    }
    if (now >= sidestepUntil_) return false;
    next.keysHeld.erase("w");
    next.keysHeld.insert(sidestep_ < 0 ? "a" : "d");
    return true;
}

GameObject* BotInput::ammoToFetch(GameObject& me) const {
    // A carried gun whose reserve is down to less than a magazine sends the bot to the nearest crate
    // that would refill one of them.
    auto* pickUp = me.GetComponent<WeaponPickUp>();
    auto* manager = me.GetComponentInChildren<WeaponManager>();
    if (!pickUp || !manager) return nullptr;
    auto low = [](const WeaponScript& w) {
        switch (w.GunType) {
            case gunType::MACHINE_GUN:
                return w.machineGun.clips < w.machineGun.bulletsPerClip;
            case gunType::SHOTGUN:
                return w.ShotGun.clips < w.ShotGun.bulletsPerClip;
            case gunType::GRENADE_LAUNCHER:
                return w.grenadeLauncher.ammoCount < 1;
            case gunType::KNIFE:
                return false;
        }
        return false;
    };
    GameObject* best = nullptr;
    float bestDistance = 1e9f;
    for (WeaponItem* item : world_.findObjectsOfType<WeaponItem>()) {
        if (item->gameObject()->destroying()) continue;
        for (const auto& w : manager->allWeapons) {
            if (!w || w->weaponName != item->weaponName || !low(*w) || pickUp->refillAmount(*w) == 0)
                continue;
            const float d = Vec3::Distance(item->transform()->position(), me.transform()->position());
            if (d < bestDistance) bestDistance = d, best = item->gameObject();
        }
    }
    return best;
}

void BotInput::search(GameObject& me, InputSnapshot& next, double now) {
    const float dt = std::max(world_.time().deltaTime, 1e-3f);
    if (GameObject* crate = ammoToFetch(me)) {
        // Short of rounds and nobody about: walk to the crate, turning toward it at the usual rate.
        const Vector3 to = crate->transform()->position() - me.transform()->position();
        const Vector3 fwd = viewOf(me)->forward();
        const float dYaw = Mathf::Clamp(
            Mathf::DeltaAngle(std::atan2(fwd.x, fwd.z) * kRadToDeg, std::atan2(to.x, to.z) * kRadToDeg),
            -settings_.turnRate * dt, settings_.turnRate * dt);
        const float sens = ::sk::Settings::lookSensitivity(world_);
        next.axes["Mouse X"] = sens > 0 ? dYaw / sens : 0.0f;
        next.keysHeld.insert("w");
        unstick(next, now);
        return;
    }
    // Nobody to fight: walk and look about as a person would, turning away from what blocks the way.
    if (now >= searchTurnUntil_) {
        searchTurn_ = random_.Range(-1.0f, 1.0f) * 0.5f * settings_.turnRate;
        searchTurnUntil_ = now + random_.Range(0.8f, 2.5f);
    }
    float turn = searchTurn_;
    if (movedLately_ < 0.5f) turn = settings_.turnRate * 0.5f;
    const float sens = ::sk::Settings::lookSensitivity(world_);
    next.axes["Mouse X"] = sens > 0 ? turn * dt / sens : 0.0f;
    next.keysHeld.insert("w");
    unstick(next, now);
}

void BotInput::sample(const InputSnapshot& previous, InputSnapshot& next) {
    next = InputSnapshot{};
    next.mousePosition = previous.mousePosition;
    GameObject* me = ownCharacter();
    if (!me) {
        target = nullptr;
        return;
    }
    const double now = world_.time().time;
    const float dt = std::max(world_.time().deltaTime, 1e-3f);
    Transform* view = viewOf(*me);
    const Vector3 eye = view->position();
    targetVisibleLast_ = targetVisible;
    GameObject* enemy = pickTarget(*me, eye, targetVisible);
    target = enemy;

    WeaponScript* weapon = nullptr;
    if (auto* manager = me->GetComponentInChildren<WeaponManager>()) weapon = manager->SelectedWeapon.get();

    // A tap lasts one frame: the key is up again in the frame after it went down.
    const bool tapAllowed = !keyTapped_;
    keyTapped_ = false;
    auto tap = [&](const char* key) {
        if (!tapAllowed) return;
        next.keysHeld.insert(key);
        keyTapped_ = true;
    };

    WeaponManager* manager = me->GetComponentInChildren<WeaponManager>();
    // A weapon still being drawn takes no keys yet.
    if (weapon && manager && weapon->started() && weapon->gameObject()->activeInHierarchy() &&
        weapon->canFire)
        chooseWeapon(*manager, *weapon, enemy, targetVisibleLast_, now, tap);

    trackProgress(*me, now);
    if (!enemy) {
        search(*me, next, now);
        return;
    }

    // Turn towards the target at a bounded rate; a launcher aims above it to lob its grenade.
    const Vector3 to = chest(*enemy) - eye;
    const float flat = std::sqrt(to.x * to.x + to.z * to.z);
    const float wantYaw = std::atan2(to.x, to.z) * kRadToDeg;
    float wantPitch = std::atan2(to.y, std::max(flat, 0.01f)) * kRadToDeg;
    if (weapon && weapon->GunType == gunType::GRENADE_LAUNCHER) {
        const float v = std::max(1.0f, static_cast<float>(weapon->grenadeLauncher.initialSpeed));
        const float t = flat / v;
        wantPitch += std::atan2(0.5f * 9.81f * t * t, std::max(flat, 0.01f)) * kRadToDeg;
    }
    const Vector3 fwd = view->forward();
    const float haveYaw = std::atan2(fwd.x, fwd.z) * kRadToDeg;
    const float havePitch = std::asin(Mathf::Clamp(fwd.y, -1.f, 1.f)) * kRadToDeg;
    const float maxTurn = settings_.turnRate * dt;
    const float dYaw = Mathf::Clamp(Mathf::DeltaAngle(haveYaw, wantYaw), -maxTurn, maxTurn);
    const float dPitch = Mathf::Clamp(wantPitch - havePitch, -maxTurn, maxTurn);
    // The character turns by the axis times the player's look sensitivity, as it does for a person.
    const float sens = ::sk::Settings::lookSensitivity(world_);
    next.axes["Mouse X"] = sens > 0 ? dYaw / sens : 0.0f;
    next.axes["Mouse Y"] = sens > 0 ? dPitch / sens : 0.0f;
    const float offAim = std::abs(Mathf::DeltaAngle(haveYaw, wantYaw)) + std::abs(wantPitch - havePitch);

    // Walk: close in when far or unseen, keep some distance when near, strafe while fighting.
    const bool knife = weapon && weapon->GunType == gunType::KNIFE;
    const float keep = knife ? 0.8f : 6.0f;
    const bool closingIn = !targetVisible || flat > (knife ? settings_.knifeReach : 14.0f);
    if (closingIn)
        next.keysHeld.insert("w");
    else if (flat < keep)
        next.keysHeld.insert("s");
    if (closingIn && unstick(next, now)) {
        // Stuck against something on the way: side-step and hop until the way is clear.
    } else if (targetVisible) {
        if (now >= strafeUntil_) {
            strafe_ = random_.Range(0, 3) - 1.0f;
            strafeUntil_ = now + random_.Range(0.6f, 1.6f);
        }
        if (strafe_ < 0) next.keysHeld.insert("a");
        if (strafe_ > 0) next.keysHeld.insert("d");
    }

    // Fire in bursts while the target is in sight and in front.
    bool wantFire = targetVisible && offAim < settings_.aimTolerance && weapon && weapon->canFire;
    if (knife) wantFire = wantFire && flat <= settings_.knifeReach;
    if (wantFire && now >= pauseEnds_) {
        if (burstEnds_ < pauseEnds_) burstEnds_ = now + random_.Range(0.3f, 0.9f);
        if (now >= burstEnds_) {
            pauseEnds_ = now + random_.Range(0.2f, 0.6f);
            wantFire = false;
        }
    } else {
        wantFire = false;
    }
    if (wantFire && weapon->singleFire) {
        // Single fire wants a press each time: down one frame, up the next.
        wantFire = !firePressedLast_;
    }
    next.mouseHeld[0] = wantFire;
    firePressedLast_ = wantFire;
    if (wantFire) ++shotsWanted;
}

}  // namespace sk
