// View animations of the first-person weapons.
#include "game/weapons/WeaponAnimation.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/Animation.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"

namespace sk {

// Turns the weapon's messages into clips on an Animation player, which is looked up anew for each
// request. The base class handles the messages and the start-up; SniperAnimation overrides only
// how clips are set to play once and how a reload runs, so Start and Reloading reach its versions
// through virtual calls. A missing player or clip makes a request do nothing.
void WeaponAnimation::Deserialize(Fields& f) {
    f.get("Idle", Idle);
    f.get("Reload", Reload);
    f.get("Shoot", Shoot);
    f.get("TakeIn", TakeIn);
    f.get("TakeOut", TakeOut);
    f.get("FireAnimationSpeed", FireAnimationSpeed);
    f.get("TakeInOutSpeed", TakeInOutSpeed);
}

void WeaponAnimation::Awake() {
    onMessage("Fire", &WeaponAnimation::Fire);
    onMessage("Reloading", &WeaponAnimation::Reloading);
    onMessage("takeIn", &WeaponAnimation::takeIn);
    onMessage("takeOut", &WeaponAnimation::takeOut);
}

Animation* WeaponAnimation::player() const {
    // A player on the weapon itself wins; otherwise the children are searched, inactive ones
    // included.
    if (auto* a = GetComponent<Animation>()) return a;
    return GetComponentInChildren<Animation>(true);
}

void WeaponAnimation::once() {
    if (Animation* a = player())
        for (AnimationState* s : a->states())
            s->wrapMode = WrapMode::Once;
}

void WeaponAnimation::Start() {
    once();
    if (!drawn_)
        if (Animation* a = player(); a && a->state(Idle)) a->Play(Idle);
}

bool WeaponAnimation::playFromStart(const std::string& clip, float speed) {
    Animation* a = player();
    AnimationState* s = a ? a->state(clip) : nullptr;
    // Leaving before anything is touched keeps the current clip running when the requested one is
    // missing.
    if (!s) return false;
    a->Rewind(clip);
    s->speed = speed;
    s->setTime(0);
    a->Play(clip);
    return true;
}

void WeaponAnimation::Fire() {
    playFromStart(Shoot, FireAnimationSpeed);
}

void WeaponAnimation::Reloading(float reloadTime) {
    reload(reloadTime);
}

// A 3 second clip for a 2 second reload runs at speed 1.5; a reload time or clip length of zero
// falls back to 1.
void WeaponAnimation::reload(float reloadTime) {
    Animation* a = player();
    AnimationState* s = a ? a->state(Reload) : nullptr;
    if (!s) return;
    a->Stop(Reload);
    // As fast as it takes to fill the reload exactly.
    s->speed = reloadTime > 0 && s->length() > 0 ? s->length() / reloadTime : 1.0f;
    a->Rewind(Reload);
    a->Play(Reload);
}

void WeaponAnimation::takeIn() {
    drawn_ = true;
    playFromStart(TakeIn, TakeInOutSpeed);
}

void WeaponAnimation::takeOut() {
    playFromStart(TakeOut, TakeInOutSpeed);
}

// ---- sniper rifles ----

void SniperAnimation::Deserialize(Fields& f) {
    WeaponAnimation::Deserialize(f);
    f.get("ReloadBegin", ReloadBegin);
    f.get("ReloadMiddle", ReloadMiddle);
    f.get("ReloadEnd", ReloadEnd);
    f.get("ReloadMiddleRepeat", ReloadMiddleRepeat);
}

// Unlike the base version, this sets only the named clips; other states on the player keep their
// wrap mode.
void SniperAnimation::once() {
    if (Animation* a = player())
        for (const std::string* name :
             {&Idle, &ReloadBegin, &ReloadMiddle, &ReloadEnd, &Shoot, &TakeIn, &TakeOut})
            if (AnimationState* s = a->state(*name)) s->wrapMode = WrapMode::Once;
}

// Parts of 1, 0.5 and 1 seconds with 4 repeats make 4 seconds, so a 2 second reload gives 2. The
// negated test also sends a NaN time to 1.
float SniperAnimation::reloadSpeed(float begin, float middle, float end, float repeat, float reloadTime) {
    if (!(reloadTime > 0)) return 1;
    return (begin + middle * repeat + end) / reloadTime;
}

void SniperAnimation::reload(float reloadTime) {
    Animation* a = player();
    if (!a) return;
    AnimationState* b = a->state(ReloadBegin);
    AnimationState* m = a->state(ReloadMiddle);
    AnimationState* e = a->state(ReloadEnd);
    // All three parts are required: if one is missing, nothing is queued, rather than half a
    // reload.
    if (!b || !m || !e) return;
    const float s = reloadSpeed(b->length(), m->length(), e->length(), ReloadMiddleRepeat, reloadTime);
    if (AnimationState* q = a->CrossFadeQueued(ReloadBegin)) q->speed = s * 0.5f;
    // A repeat count from a broken template must not queue without end.
    const float repeat = std::isfinite(ReloadMiddleRepeat) ? std::min(ReloadMiddleRepeat, 32.0f) : 0.0f;
    // The count rounds up: 4 queues four middles, 2.5 queues three, and zero or less queues none.
    for (int i = 1; repeat > static_cast<float>(i - 1); ++i)
        if (AnimationState* q = a->CrossFadeQueued(ReloadMiddle)) q->speed = s / 1.4f;
    if (AnimationState* q = a->CrossFadeQueued(ReloadEnd)) q->speed = s * 0.5f;
}

}  // namespace sk
