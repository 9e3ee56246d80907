// The third-person clip choice: stance, ground, movement and the weapon held.
#include "game/player/CharacterAnimation.h"

#include <algorithm>

#include "game/player/FPScontroller.h"
#include "game/weapons/WeaponManager.h"
#include "game/weapons/WeaponScript.h"
#include "platform/anim/Animation.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"

namespace sk {

namespace {

// Deflections of the movement axes that count as a key held.
constexpr float kAxisKey = 0.1f;

bool holds(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

void CharacterAnimation::Deserialize(Fields& f) {
    f.get("animationSyncHelper", animationSyncHelper);
    f.get("animationForHands", animationForHands);
    f.get("activeWeapon", activeWeapon);
    f.get("animationType", animationType);
    f.get("twoHandedWeapons", twoHandedWeapons);
    f.get("pistols", pistols);
    f.get("knivesNades", knivesNades);
    Fields a = f.child("Animations");
    animations& s = Animations;
    // Pairs each key of the "Animations" group with the address of its field, so one loop reads
    // them all. A new clip name needs a row here as well as its field, or it cannot be set from
    // the data.
    for (auto [key, field] : std::initializer_list<std::pair<const char*, std::string*>>{
             {"reload", &s.reload},           {"fireStill", &s.fireStill},     {"knifeHit", &s.knifeHit},
             {"throwNade", &s.throwNade},     {"jumpPose", &s.jumpPose},       {"stayIdle", &s.stayIdle},
             {"crouchIdle", &s.crouchIdle},   {"proneIdle", &s.proneIdle},     {"walkFront", &s.walkFront},
             {"walkBack", &s.walkBack},       {"walkLeft", &s.walkLeft},       {"walkRight", &s.walkRight},
             {"runFront", &s.runFront},       {"crouchFront", &s.crouchFront}, {"crouchLeft", &s.crouchLeft},
             {"crouchRight", &s.crouchRight}, {"crouchBack", &s.crouchBack},   {"proneFront", &s.proneFront},
             {"proneLeft", &s.proneLeft},     {"proneRight", &s.proneRight},   {"proneBack", &s.proneBack},
             {"pistolIdle", &s.pistolIdle},   {"knifeIdle", &s.knifeIdle},     {"gunIdle", &s.gunIdle}})
        a.get(key, *field);
}

// Resolves the controller and the weapon manager from the top of the hierarchy, then prepares the
// clips. A manager that is already set is kept.
void CharacterAnimation::Start() {
    GameObject* root = transform()->root()->gameObject();
    fpsController = root->GetComponent<FPScontroller>();
    if (!weaponManager.get()) weaponManager = root->GetComponentInChildren<WeaponManager>(true);
    if (auto* player = GetComponent<Animation>()) {
        const animations& s = Animations;
        // Stance and movement clips loop because they run for as long as the state lasts. jumpPose
        // and the three upper-body idles are left out, so their wrap mode stays as it was.
        for (const std::string* name :
             {&s.reload,     &s.fireStill,  &s.knifeHit,    &s.throwNade,  &s.stayIdle,
              &s.crouchIdle, &s.proneIdle,  &s.walkFront,   &s.walkBack,   &s.walkLeft,
              &s.walkRight,  &s.runFront,   &s.crouchFront, &s.crouchLeft, &s.crouchRight,
              &s.crouchBack, &s.proneFront, &s.proneLeft,   &s.proneRight, &s.proneBack})
            if (AnimationState* st = player->state(*name)) st->wrapMode = WrapMode::Loop;
    }
    if (weaponManager.get()) chooseHands();
}

// Works from its arguments alone. The returned clip points into `set`, so the set has to outlive
// the Choice. With both stance flags up, crouch wins over prone.
CharacterAnimation::Choice CharacterAnimation::choose(const animations& set, const Pose& p) {
    Choice c;
    c.action = p.crouch ? Action::Crouch : p.prone ? Action::Prone : Action::Stand;
    // The first matching direction: forward, left or right unless also back, then back.
    auto byKeys = [&](const std::string& front, const std::string& left, const std::string& right,
                      const std::string& back) -> const std::string* {
        // Forward beats everything, so w with a gives the front clip, while a with s gives the
        // back clip and a with d the left one. With no direction held the null result keeps the
        // current clip, as when the character still drifts after the key is released.
        if (p.w) return &front;
        if (p.a && !p.s) return &left;
        if (p.d && !p.s) return &right;
        if (p.s) return &back;
        return nullptr;
    };
    switch (c.action) {
        case Action::Stand:
            // In the air and at rest only the clip is set; the null type leaves animationType at
            // the last gait. A walking character that jumps therefore still reports "Walking" with
            // the jump pose.
            if (!p.grounded) {
                c.clip = &set.jumpPose;
            } else if (!p.walking) {
                c.clip = &set.stayIdle;
            } else if (p.running) {
                c.type = "Running";
                // There is only a forward running clip. Running with w up still reports "Running"
                // but keeps whatever clip was playing.
                if (p.w) c.clip = &set.runFront;
            } else {
                c.type = "Walking";
                c.clip = byKeys(set.walkFront, set.walkLeft, set.walkRight, set.walkBack);
            }
            break;
        case Action::Crouch:
            c.type = "Crouch";
            // The crouched and prone cases do not look at the ground or running flags, so a
            // crouched character in the air keeps its crouch clips.
            c.clip = p.walking ? byKeys(set.crouchFront, set.crouchLeft, set.crouchRight, set.crouchBack)
                               : &set.crouchIdle;
            break;
        case Action::Prone:
            c.type = "Prone";
            c.clip = p.walking ? byKeys(set.proneFront, set.proneLeft, set.proneRight, set.proneBack)
                               : &set.proneIdle;
            break;
        default:
            break;
    }
    return c;
}

// Without a controller the pose keeps its defaults, grounded and not walking, which choose() turns
// into the standing idle clip.
CharacterAnimation::Pose CharacterAnimation::readPose() const {
    Pose p;
    if (const FPScontroller* m = fpsController.get()) {
        p.crouch = m->crouch, p.prone = m->prone, p.grounded = m->grounded;
        p.walking = m->Walking, p.running = m->Running;
    }
    const float v = input().axis("Vertical"), h = input().axis("Horizontal");
    // Key and axis are joined with "or", so either source is enough. An axis at 0.05 stays below
    // the 0.1 threshold and counts as released, while 0.3 counts as w.
    p.w = input().key("w") || v > kAxisKey;
    p.s = input().key("s") || v < -kAxisKey;
    p.a = input().key("a") || h < -kAxisKey;
    p.d = input().key("d") || h > kAxisKey;
    return p;
}

// The action must be stored before chooseHands() runs, since that method reads it to drop the
// upper-body clip when prone. With no weapon selected, activeWeapon keeps the last name.
void CharacterAnimation::LateUpdate() {
    WeaponManager* m = weaponManager.get();
    if (m && m->SelectedWeapon.get()) activeWeapon = m->SelectedWeapon->weaponName;
    const Choice c = choose(Animations, readPose());
    action = c.action;
    if (c.type) animationType = c.type;
    if (c.clip && !c.clip->empty()) {
        animationSyncHelper = *c.clip;
        // A clip the body does not have is skipped here alone; the name still reaches the copies.
        if (auto* player = GetComponent<Animation>(); player && player->state(*c.clip))
            player->CrossFade(*c.clip, 0.2f);
    }
    chooseHands();
}

// Also called from Start(), where the action is still Stand, so the upper-body name is filled
// before the first LateUpdate().
void CharacterAnimation::chooseHands() {
    if (action == Action::Prone) {
        animationForHands = "Null";
        return;
    }
    WeaponManager* m = weaponManager.get();
    const WeaponScript* w = m ? m->SelectedWeapon.get() : nullptr;
    // With nothing in hand the previous name stays. The same happens below for a weapon found in
    // none of the three lists; for one found in several, the first list tested wins.
    if (!w) return;
    if (holds(twoHandedWeapons, w->weaponName))
        animationForHands = Animations.gunIdle;
    else if (holds(pistols, w->weaponName))
        animationForHands = Animations.pistolIdle;
    else if (holds(knivesNades, w->weaponName))
        animationForHands = Animations.knifeIdle;
}

}  // namespace sk
