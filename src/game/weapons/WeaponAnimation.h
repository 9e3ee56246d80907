// WeaponAnimation: the first-person view animation of a weapon: idle, fire, a reload that lasts
// exactly the reload, and the draw and holster. The weapon tells it through the messages "Fire",
// "Reloading" (the reload time), "takeIn" and "takeOut". SniperAnimation is the sniper rifles' kind,
// with a reload in three parts whose middle repeats.
#pragma once

#include <string>

#include "platform/core/Component.h"

namespace sk {

class Animation;

class WeaponAnimation : public Component {
    SK_COMPONENT(WeaponAnimation)

public:
    std::string Idle = "Idle";
    std::string Reload = "Reload";
    std::string Shoot = "Fire";
    std::string TakeIn = "TakeIn";
    std::string TakeOut = "TakeOut";
    float FireAnimationSpeed = 1;
    float TakeInOutSpeed = 1;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;

    void Fire();
    void Reloading(float reloadTime);
    void takeIn();
    void takeOut();

protected:
    Animation* player() const;
    // Rewinds a clip and plays it at `speed` from its start; false when the player lacks it.
    bool playFromStart(const std::string& clip, float speed);
    virtual void once();
    virtual void reload(float reloadTime);
    // A draw asked for before Start: the idle at Start must not cut the first take-in short.
    bool drawn_ = false;
};

class SniperAnimation : public WeaponAnimation {
    SK_COMPONENT(SniperAnimation)

public:
    std::string ReloadBegin = "Reload_1_3";
    std::string ReloadMiddle = "Reload_2_3";
    std::string ReloadEnd = "Reload_3_3";
    float ReloadMiddleRepeat = 4;

    void Deserialize(Fields& f) override;

    // The speed factor s of a reload: the three parts, the middle repeated, fill the reload time.
    static float reloadSpeed(float begin, float middle, float end, float repeat, float reloadTime);

protected:
    void once() override;
    void reload(float reloadTime) override;
};

}  // namespace sk
