// PlayerDamage: the character's health and its damage entry points.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class PlayerDamage : public Component {
public:
    const char* typeName() const override { return "PlayerDamage"; }

    float hp = 100;
    float currentHp = 100;
    bool disableDamage = false;
    bool weKilled = false;

    void Deserialize(Fields& f) override;
    void Awake() override { currentHp = hp; }

    // Damage from whatever this client saw hit the character (bullets, hazards).
    virtual void TotalDamage(float damage);
    // A hard landing of the local player.
    virtual void ApplyFallDamage(float damage);

protected:
    // Lowers health on this copy; below 0 the character is dead.
    void applyLocally(float damage);
};

}  // namespace sk
