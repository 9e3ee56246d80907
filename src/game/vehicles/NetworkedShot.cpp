// Shells shared by every client, damaging only on the shooter's.
#include "game/vehicles/NetworkedShot.h"

#include "game/weapons/Bullet.h"
#include "game/weapons/Projectile.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"

namespace sk {

void NetworkedShot::Awake() {
    auto* view = GetComponent<NetworkView>();
    const bool mine = !view || view->isMine();
    if (auto* p = GetComponent<Projectile>()) p->isRemote = !mine;
    if (auto* b = GetComponent<Bullet>(); b && !mine) b->doDamage = false;
}

void NetworkedShot::release() {
    if (released_) return;
    released_ = true;
    auto* view = GetComponent<NetworkView>();
    NetworkClient* net = world().findSystem<NetworkClient>();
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
