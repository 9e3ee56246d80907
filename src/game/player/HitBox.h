// HitBox: one body part of another player's copy. A bullet or explosion that hits the part delivers
// "ApplyDamage"; the part adds its bonus and hands the hit to the character's health.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class PlayerDamage;

class HitBox : public Component {
public:
    SK_COMPONENT(HitBox)

    float maxDamage = 0;  // the part's bonus, added to every hit
    Ref<PlayerDamage> playerDamage;

    void Awake() override;
    // TotalDamage(maxDamage + damage) on the character's health.
    void ApplyDamage(float damage);
};

}  // namespace sk
