// The computer player's decisions, turned into keys, buttons and look axes.
#include "game/bots/BotInput.h"

#include "game/ui/Settings.h"

#include <cmath>

#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/FPScontroller.h"
#include "game/player/PlayerDamage.h"
#include "game/weapons/WeaponManager.h"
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

std::string teamOf(const NetPlayer& p) {
    std::string team;
    p.get(MatchKeys::TeamName, team);
    return team;
}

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
    if (!Physics::current() || !Physics::Linecast(eye, to, hit)) return true;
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
        if (o == &me || o->destroying() || other->currentHp <= 0) continue;
        if (auto* view = o->GetComponent<NetworkView>(); view && mode != "DM" && !myTeam.empty())
            if (teamOf(view->owner()) == myTeam) continue;
        const float d = Vec3::Distance(me.transform()->position(), o->transform()->position());
        if (d < anyDist) anyDist = d, bestAny = o;
        if (d < seenDist && canSee(eye, *o)) seenDist = d, bestSeen = o;
    }
    visible = bestSeen != nullptr;
    return bestSeen ? bestSeen : bestAny;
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

    // A weapon still being drawn takes no keys yet.
    if (weapon && weapon->started() && weapon->gameObject()->activeInHierarchy() && weapon->canFire) {
        const bool dry = weapon->magazine() <= 0 && weapon->GunType != gunType::KNIFE;
        // A person reloads an empty magazine at once, and a half-empty one when nobody is in sight.
        const int perClip = weapon->GunType == gunType::SHOTGUN ? weapon->ShotGun.bulletsPerClip
                                                                : weapon->machineGun.bulletsPerClip;
        const bool low = weapon->GunType != gunType::GRENADE_LAUNCHER && weapon->GunType != gunType::KNIFE &&
                         weapon->magazine() * 2 < perClip && !targetVisibleLast_;
        if ((dry || low) && weapon->reserve() > 0 && !weapon->isReload && !weapon->noBullets) {
            tap("r");
            ++reloads;
        } else if ((dry && weapon->reserve() <= 0 && !weapon->isReload) || now >= nextSwitch_) {
            if (nextSwitch_ > 0) {
                tap("m");
                ++switches;
            }
            nextSwitch_ = now + settings_.switchEvery * random_.Range(0.7f, 1.3f);
        }
    }

    if (!enemy) return;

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
    if (!targetVisible || flat > (knife ? settings_.knifeReach : 14.0f))
        next.keysHeld.insert("w");
    else if (flat < keep)
        next.keysHeld.insert("s");
    if (targetVisible) {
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
