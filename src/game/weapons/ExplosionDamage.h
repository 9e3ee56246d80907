// ExplosionDamage: the explosion object's effect. Everything within the radius takes damage with a
// linear fall-off from the centre, and physics bodies are pushed away. A character or a vehicle is
// reached once, through its collider nearest to the centre (a body part before the movement capsule);
// any other collider by itself. Nothing is delivered where the fall-off leaves no damage.
#pragma once

#include <vector>

#include "platform/core/Component.h"

namespace sk {

class Collider;

class ExplosionDamage : public Component {
public:
    SK_COMPONENT(ExplosionDamage)

    float explosionRadius = 5;
    float explosionPower = 10;
    float explosionDamage = 100;
    float explosionTimeout = 2;
    bool isRemote = false;
    std::string sourceWeapon;
    // Deliveries made.
    int deliveries = 0;

    void Deserialize(Fields& f) override;
    void Start() override;

    // The damage a collider whose nearest bounding-box point is `distance` from the centre receives.
    float damageAt(float distance) const;

private:
    struct Target {
        Ref<Collider> collider;
        float distance;  // from the centre to the collider's nearest bounding-box point
        bool hitBox;     // the collider is a body part (it leads to a hit box)
    };
    // What the explosion at p reaches: one collider per character and per vehicle, every other one.
    std::vector<Target> targetsAround(const Vector3& p) const;
    Sequence explode();
};

}  // namespace sk
