// Shells shared by every client, damaging only on the shooter's.
#include "game/vehicles/NetworkedShot.h"

#include <cmath>
#include "game/weapons/Bullet.h"
#include "game/weapons/Projectile.h"

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Physics.h"

namespace sk {

// Gives each copy of a shell its role and ends its life. Awake decides by ownership whether this
// copy does harm, Start launches it, and FixedUpdate bursts it on whatever lies within the next
// step. FixedUpdate, LateUpdate and OnDestroy all lead to release, which removes the networked
// object. A shell without a view counts as the shooter's own.
void NetworkedShot::Awake() {
    auto* view = GetComponent<NetworkView>();
    const bool mine = !view || view->isMine();
    if (auto* p = GetComponent<Projectile>()) p->isRemote = !mine;
    if (auto* b = GetComponent<Bullet>(); b && !mine) b->doDamage = false;
}

void NetworkedShot::Deserialize(Fields& f) {
    if (f.get("speed", speed) && !(std::isfinite(speed) && speed > 0)) {
        f.error("speed", "must be a positive number");
        speed = 150;
    }
}

void NetworkedShot::Start() {
    if (auto* body = GetComponent<Rigidbody>()) body->setVelocity(transform()->forward() * speed);
}

void NetworkedShot::FixedUpdate() {
    auto* p = GetComponent<Projectile>();
    auto* body = GetComponent<Rigidbody>();
    if (!p || !body || p->exploded) return;
    const Vector3 v = body->velocity();
    // At 150 units per second and a step of 0.02 s the ray is 3 units long.
    const float reach = Vec3::Magnitude(v) * time().fixedDeltaTime;
    // A shell at rest has no direction; stopping here also avoids the division by zero below.
    if (!(reach > 0)) return;
    const Vector3 from = transform()->position();
    // The shell's own sphere holds the ray's start, so the ray never reports it.
    RaycastHit hit;
    if (!physics().raycast(from, v / Vec3::Magnitude(v), hit, reach)) return;
    transform()->setPosition(hit.point);
    p->rotation = Quat::FromToRotation(Vec3::up, hit.normal);
    p->Kill();
    release();
}

void NetworkedShot::release() {
    if (released_) return;
    // Set before the removal, so that an OnDestroy it sets off finds the work done.
    released_ = true;
    auto* view = GetComponent<NetworkView>();
    NetworkClient* net = world().findSystem<NetworkClient>();
    // The lookup makes sure that the room still knows this view under its id.
    if (view && net && net->inRoom() && view->isMine() && net->GetView(view->viewID) == view)
        net->Destroy(view);
}

void NetworkedShot::LateUpdate() {
    auto* p = GetComponent<Projectile>();
    auto* b = GetComponent<Bullet>();
    if ((p && p->exploded) || (b && b->hasHit) || gameObject()->destroying()) release();
}

void NetworkedShot::OnDestroy() {
    release();
}

}  // namespace sk
