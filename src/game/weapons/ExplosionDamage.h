// ExplosionDamage: the explosion object's effect. Everything within the radius takes damage with a
// linear fall-off from the centre (one delivery per collider), and physics bodies are pushed away.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class ExplosionDamage : public Component {
public:
    const char* typeName() const override { return "ExplosionDamage"; }

    float explosionRadius = 5;
    float explosionPower = 10;
    float explosionDamage = 100;
    float explosionTimeout = 2;
    bool isRemote = false;
    std::string sourceWeapon;
    // Deliveries made, for tests.
    int deliveries = 0;

    void Deserialize(Fields& f) override;
    void Start() override;

    // The damage a collider whose nearest bounding-box point is `distance` from the centre receives.
    float damageAt(float distance) const;

private:
    Sequence explode();
};

}  // namespace sk
