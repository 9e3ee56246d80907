// Explosion damage and push.
#include "game/weapons/ExplosionDamage.h"

#include <map>

#include "game/player/HitBox.h"
#include "game/player/PlayerDamage.h"
#include "game/vehicles/VehicleDamage.h"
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

std::vector<ExplosionDamage::Target> ExplosionDamage::targetsAround(const Vector3& p) const {
    std::vector<Target> targets;
    // Which target each character or vehicle already has, by its health or damage component.
    std::map<const Component*, size_t> taken;
    for (Collider* c : physics().overlapSphere(p, explosionRadius)) {
        GameObject& o = *c->gameObject();
        const float distance = Vec3::Distance(p, c->ClosestPointOnBounds(p));
        const Component* receiver = DamageDelivery::vehicleOf(o);
        if (!receiver) receiver = o.GetComponentInParent<PlayerDamage>();
        // A character is reached through a body part whenever one is in range: a collider that leads
        // to no hit box (the movement capsule) must not stand in for one that does.
        const Target candidate{Ref<Collider>(c), distance, o.GetComponentInParent<HitBox>() != nullptr};
        if (!receiver) {
            targets.push_back(candidate);
            continue;
        }
        auto [at, fresh] = taken.try_emplace(receiver, targets.size());
        if (fresh) {
            targets.push_back(candidate);
            continue;
        }
        Target& best = targets[at->second];
        if (candidate.hitBox != best.hitBox ? candidate.hitBox : candidate.distance < best.distance)
            best = candidate;
    }
    return targets;
}

Sequence ExplosionDamage::explode() {
    const Vector3 p = transform()->position();
    if (!isRemote) {
        // Colliders are held by weak handles: a delivery may destroy what the next one would reach.
        for (const Target& t : targetsAround(p)) {
            Collider* c = t.collider.get();
            if (!c) continue;
            const float amount = damageAt(t.distance);
            // A graze at the edge deals nothing, and so adds no body part's bonus either.
            if (!(amount > 0)) continue;
            DamageDelivery::deliver(*c->gameObject(), amount, sourceWeapon);
            ++deliveries;
        }
    }
    for (Collider* c : physics().overlapSphere(p, explosionRadius))
        if (auto* body = c->gameObject()->GetComponent<Rigidbody>())
            body->AddExplosionForce(explosionPower, p, explosionRadius, 3, ForceMode::Force);
    world().destroy(gameObject(), explosionTimeout);
    co_return;
}

}  // namespace sk
