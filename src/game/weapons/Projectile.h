// Projectile: a grenade body that flies under the physics, explodes on its first collision or after its
// time, and leaves an explosion object. A remote copy's explosion deals no damage.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/physics/Collision.h"

namespace sk {

class Projectile : public Component {
public:
    SK_COMPONENT(Projectile)

    // ---- template data ----
    std::string explosion;  // template with ExplosionDamage
    float destroyDelay = 0;
    float timeOut = 3;
    std::vector<Ref<GameObject>> objectsToDestroy;
    bool ApplyProjectileForceOnStart = false;

    // ---- run time ----
    ContactPoint contact;
    Quaternion rotation{1, 0, 0, 0};
    bool isRemote = false;
    std::string sourceWeapon;
    bool exploded = false;

    void Deserialize(Fields& f) override;
    void Start() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Collision& collision) override;

    // Explodes now (once).
    void Kill();

private:
    Sequence killAfter(double delay);
};

}  // namespace sk
