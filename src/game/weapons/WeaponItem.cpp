// A weapon lying in the world: its trigger, and the take the room's master grants once.
#include "game/weapons/WeaponItem.h"

#include "game/weapons/WeaponPickUp.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace sk {

namespace {

// The character a collider belongs to: the root of its tree.
GameObject* rootOf(Collider& c) {
    Transform* t = c.gameObject()->transform();
    while (t->parent())
        t = t->parent();
    return t->gameObject();
}

}  // namespace

void WeaponItem::Deserialize(Fields& f) {
    f.get("weaponName", weaponName);
}

void WeaponItem::Awake() {
    if (!weaponName.empty()) gameObject()->name = weaponName;
    rpc("RequestTake", &WeaponItem::RequestTake);
    rpc("TakeGranted", &WeaponItem::TakeGranted);
}

void WeaponItem::Start() {
    // A thrown copy carries the push it was thrown with; every client gives it the same one.
    NetworkView* v = view();
    if (!v || v->instantiationData.empty()) return;
    Vector3 push{0};
    if (!netValueAs(v->instantiationData[0], push) || !std::isfinite(push.x) || !std::isfinite(push.y) ||
        !std::isfinite(push.z) || Vec3::Magnitude(push) > 1e4f)
        return;
    if (auto* body = GetComponent<Rigidbody>()) body->AddForce(push, ForceMode::Force);
}

NetworkView* WeaponItem::view() const {
    return GetComponent<NetworkView>();
}

void WeaponItem::OnTriggerEnter(Collider& other) {
    GameObject* root = rootOf(other);
    if (root->tag != "Player") return;
    if (auto* pickUp = root->GetComponent<WeaponPickUp>()) pickUp->AssignWeapon(gameObject());
}

void WeaponItem::OnTriggerExit(Collider& other) {
    GameObject* root = rootOf(other);
    if (root->tag != "Player") return;
    auto* pickUp = root->GetComponent<WeaponPickUp>();
    if (pickUp && pickUp->WeaponToPick.get() == gameObject()) pickUp->WeaponToPick = nullptr;
}

bool WeaponItem::requestPending() const {
    return requestedUntil_ > time().time;
}

bool WeaponItem::requestTake() {
    if (requestPending() || gameObject()->destroying()) return false;
    NetworkView* v = view();
    NetworkClient& net = world().system<NetworkClient>();
    if (!v || !v->viewID || !net.inRoom()) {
        grantedHere();
        return true;
    }
    requestedUntil_ = time().time + kRequestSeconds;
    if (net.isMasterClient()) {
        // The master asks itself: the same first-come rule as for everybody else.
        if (granted_) return true;
        granted_ = true;
        grantedHere();
        net.Destroy(gameObject());
        return true;
    }
    v->RPC("RequestTake", RpcTarget::MasterClient);
    return true;
}

void WeaponItem::RequestTake(const MessageInfo& info) {
    NetworkClient& net = world().system<NetworkClient>();
    if (!net.isMasterClient() || gameObject()->destroying()) return;
    if (granted_) return;  // someone asked first; the late asker's request runs out
    granted_ = true;
    log().info(str("pick-up ", weaponName, " (view ", view()->viewID, ") goes to ", info.sender.ToString()));
    view()->RPC("TakeGranted", info.sender);
    net.Destroy(gameObject());
}

void WeaponItem::TakeGranted(const MessageInfo& info) {
    if (!info.sender.isMasterClient) {
        log().warning(str("pick-up ", weaponName, ": a grant from ", info.sender.ToString(),
                          ", who is not the master, is ignored"));
        return;
    }
    if (!requestPending()) return;  // not asked for, or given up on
    grantedHere();
}

void WeaponItem::grantedHere() {
    requestedUntil_ = -1;
    for (WeaponPickUp* p : world().findObjectsOfType<WeaponPickUp>())
        if (p->gameObject()->tag == "Player") {
            p->OnTakeGranted(*this);
            break;
        }
    NetworkView* v = view();
    if (!v || !v->viewID || !world().system<NetworkClient>().inRoom()) world().destroy(gameObject());
}

}  // namespace sk
