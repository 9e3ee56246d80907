// Explosion damage and push.
#include "game/weapons/ExplosionDamage.h"

#include "game/weapons/DamageDelivery.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/physics/Physics.h"

namespace sk {

void ExplosionDamage::Deserialize(Fields& f) {
    f.get("explosionRadius", explosionRadius);
    f.get("explosionPower", explosionPower);
    f.get("explosionDamage", explosionDamage);
    f.get("explosionTimeout", explosionTimeout);
}

void ExplosionDamage::Start() {
    startSequence(explode(), "explosion");
}

float ExplosionDamage::damageAt(float distance) const {
    const float f = explosionRadius > 0 ? Mathf::Clamp01(distance / explosionRadius) : 1.0f;
    return (1 - f) * explosionDamage;
}

Sequence ExplosionDamage::explode() {
    const Vector3 p = transform()->position();
    // Colliders are held by weak handles: a delivery may destroy what the next one would reach.
    std::vector<Ref<Collider>> inRange;
    for (Collider* c : Physics::OverlapSphere(p, explosionRadius))
        inRange.emplace_back(c);
    if (!isRemote)
        for (auto& ref : inRange) {
            Collider* c = ref.get();
            if (!c) continue;
            const float amount = damageAt(Vec3::Distance(p, c->ClosestPointOnBounds(p)));
            DamageDelivery::deliver(*c->gameObject(), amount, sourceWeapon);
            ++deliveries;
        }
    for (Collider* c : Physics::OverlapSphere(p, explosionRadius))
        if (auto* body = c->gameObject()->GetComponent<Rigidbody>())
            body->AddExplosionForce(explosionPower, p, explosionRadius, 3, ForceMode::Force);
    world().destroy(gameObject(), explosionTimeout);
    co_return;
}

}  // namespace sk
