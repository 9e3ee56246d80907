// Grenade flight, fuse and explosion hand-over.
#include "game/weapons/Projectile.h"

#include "game/weapons/ExplosionDamage.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/physics/Rigidbody.h"

namespace sk {

// Carries a grenade from launch to explosion. The fuse begun in Start and the first collision both
// lead to Kill, and the exploded flag lets only the first call act. Kill spawns the explosion,
// passes on who fired and with what, and then removes the grenade.
void Projectile::Deserialize(Fields& f) {
    f.get("explosion", explosion);
    f.get("destroyDelay", destroyDelay);
    f.get("timeOut", timeOut);
    f.get("ApplyProjectileForceOnStart", ApplyProjectileForceOnStart);
    std::vector<std::string> paths;
    f.get("objectsToDestroy", paths);
    objectsToDestroy.resize(paths.size());
    // The paths are looked up from the root handed to the fixup. A path that finds nothing leaves
    // its slot empty, and Kill skips it.
    f.addFixup([this, paths](GameObject& root) {
        for (size_t i = 0; i < paths.size(); ++i)
            if (Transform* t = root.transform()->Find(paths[i])) objectsToDestroy[i] = t->gameObject();
    });
}

void Projectile::Start() {
    // With the defaults 0 and 3 the fuse runs 3 seconds and a collision explodes at once; a
    // destroyDelay of 2 means 2 seconds, and collisions no longer explode it.
    startSequence(killAfter(destroyDelay > 0 ? destroyDelay : timeOut), "grenade fuse");
}

Sequence Projectile::killAfter(double delay) {
    co_await seconds(delay);
    Kill();
}

void Projectile::FixedUpdate() {
    auto* body = GetComponent<Rigidbody>();
    if (!body || exploded) return;
    if (ApplyProjectileForceOnStart) {
        body->AddForce(transform()->forward() * 5.0f, ForceMode::Impulse);
    } else if (const Vector3 v = body->velocity(); Vec3::SqrMagnitude(v) > 1e-6f) {
        transform()->setRotation(Quat::LookRotation(v));
    }
}

void Projectile::OnCollisionEnter(const Collision& collision) {
    if (exploded || collision.contacts.empty()) return;
    contact = collision.contacts.front();
    // Kill gives this rotation to the explosion, turning its up axis to the surface normal.
    rotation = Quat::FromToRotation(Vec3::up, contact.normal);
    if (destroyDelay <= 0) Kill();
}

void Projectile::Kill() {
    if (exploded) return;
    exploded = true;
    if (!explosion.empty()) {
        if (GameObject* boom = world().instantiate(explosion, transform()->position(), rotation))
            for (auto* e : boom->GetComponentsInChildren<ExplosionDamage>(true)) {
                // ExplosionDamage reads both values in the sequence its Start begins, so they must
                // be set before that.
                e->isRemote = isRemote;
                e->sourceWeapon = sourceWeapon;
            }
    }
    // Trails and smoke stay in the world after the grenade is gone.
    std::vector<Transform*> children = transform()->children();
    // Once detached, children no longer go with the grenade; those meant to vanish must be listed
    // in objectsToDestroy.
    for (Transform* child : children)
        child->SetParent(nullptr);
    world().destroy(gameObject());
    for (auto& o : objectsToDestroy)
        if (GameObject* g = o.get()) world().destroy(g);
}

}  // namespace sk
