// NetworkClient: networked objects, remote calls, ownership and the per-tick streams.
#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"

namespace sk {

namespace nl = netlimits;

// Keeps the table of networked views by id and carries creation, destruction, ownership, remote
// calls and per-tick streams between that table and the relay. An object made here and one
// announced by the relay both go through build, which leaves the identity in pending_ for the new
// view to adopt. Remote calls and streams then find their view by id. Owner and epoch change when
// the relay announces it, and the epoch tells stale streams apart. buffered_ follows the room's
// buffered calls, so a call over the quota is refused before it is sent.
void NetworkClient::registerView(NetworkView& view) {
    if (view.viewID <= 0) return;
    auto it = views_.find(view.viewID);
    if (it != views_.end() && it->second && it->second.get() != &view) {
        world_.log().error(str("network: view id ", view.viewID, " of '", view.gameObject()->name,
                               "' is already taken by '", it->second->gameObject()->name, "'"));
        return;
    }
    views_[view.viewID] = &view;
    view.registered_ = true;
}

void NetworkClient::unregisterView(NetworkView& view) {
    auto it = views_.find(view.viewID);
    // A view that was refused as a duplicate must not remove the entry of the view that holds the
    // id, so the entry goes when it is this view's or its reference is dead.
    if (it != views_.end() && (!it->second || it->second.get() == &view)) views_.erase(it);
    view.registered_ = false;
}

NetworkView* NetworkClient::GetView(int viewId) const {
    auto it = views_.find(viewId);
    return it == views_.end() ? nullptr : it->second.get();
}

// Tries each slot from 1 to kViewsPerActor - 1 once, going on from the last one tried, and returns
// 0 when all are taken. With 1000 views per actor, actor 2 and slot 5 give id 2005, and slot 999
// wraps to 1.
int NetworkClient::allocateViewId() {
    for (int tries = 1; tries < nl::kViewsPerActor; ++tries) {
        const int slot = nextViewSlot_;
        nextViewSlot_ = nextViewSlot_ % (nl::kViewsPerActor - 1) + 1;
        const int id = localActor_ * nl::kViewsPerActor + slot;
        if (!GetView(id)) return id;
    }
    return 0;
}

GameObject* NetworkClient::Instantiate(const std::string& templateName, const Vector3& position,
                                       const Quaternion& rotation, int group, std::vector<NetValue> data) {
    return instantiate(templateName, position, rotation, group, std::move(data), false);
}

GameObject* NetworkClient::InstantiateRoomObject(const std::string& templateName, const Vector3& position,
                                                 const Quaternion& rotation, int group,
                                                 std::vector<NetValue> data) {
    if (inRoom() && !isMasterClient()) {
        world_.log().error(str("network: only the master client creates room object '", templateName, "'"));
        return nullptr;
    }
    return instantiate(templateName, position, rotation, group, std::move(data), true);
}

GameObject* NetworkClient::instantiate(const std::string& templateName, const Vector3& position,
                                       const Quaternion& rotation, int group, std::vector<NetValue> data,
                                       bool roomObject) {
    if (!requireRoom("Instantiate")) return nullptr;
    const int id = allocateViewId();
    if (id == 0) {
        world_.log().error(str("network: no free view id for '", templateName, "'"));
        return nullptr;
    }
    // Fixed stands in until the object exists; the template's own option replaces it before the
    // message goes out.
    sk::Instantiate creation{id,         templateName,           position,       rotation, group,
                             roomObject, OwnershipOption::Fixed, std::move(data)};
    {
        // Checked before building, so a bad request leaves nothing behind.
        auto check = encodeMessage(creation);
        if (!check.ok()) {
            world_.log().error(str("network: cannot create '", templateName, "': ", check.error()));
            return nullptr;
        }
    }
    const int owner = roomObject ? 0 : localActor_;
    // Built before it is sent, so a template that fails to build is never announced. Room objects
    // get owner and creator 0, and a new object starts at epoch 0.
    GameObject* obj = build(creation, owner, owner, 0);
    if (!obj) return nullptr;
    if (auto* view = GetView(id)) creation.ownership = view->ownershipTransfer;
    send(creation);
    return obj;
}

// The identity waits in pending_ while the world creates the object; the view's Awake takes it
// through adoptPending and registers itself. On failure the result is null, and an object without
// a matching view is destroyed again.
GameObject* NetworkClient::build(const sk::Instantiate& creation, int owner, int creator, int epoch) {
    pending_ = PendingView{creation.viewId, owner, creator, epoch, creation.group, creation.data};
    auto made = world_.tryInstantiate(creation.templateName, creation.position, creation.rotation);
    // Read before the reset: an empty pending_ means a view adopted the identity. The reset then
    // keeps an unclaimed one from going to the next view that wakes.
    const bool taken = !pending_.has_value();
    pending_.reset();
    if (!made.ok()) {
        world_.log().error(str("network: cannot create '", creation.templateName, "': ", made.error()));
        return nullptr;
    }
    GameObject* obj = *made;
    NetworkView* view = obj->GetComponentInChildren<NetworkView>(true);
    if (!taken && view) {
        // No Awake ran yet (inactive template): give the id now.
        pending_ = PendingView{creation.viewId, owner, creator, epoch, creation.group, creation.data};
        view->adoptPending();
        pending_.reset();
        registerView(*view);
    }
    // Also catches an object whose first view found is not the one that took the identity, which
    // can happen with several views.
    if (!view || view->viewID != creation.viewId) {
        world_.log().error(str("network: template '", creation.templateName, "' has no NetworkView"));
        world_.destroy(obj);
        return nullptr;
    }
    return obj;
}

bool NetworkClient::Destroy(GameObject* object) {
    if (!object) return false;
    auto* view = object->GetComponentInChildren<NetworkView>(true);
    if (!view) {
        world_.log().error(str("network: Destroy('", object->name, "'): not a networked object"));
        return false;
    }
    return Destroy(view);
}

bool NetworkClient::Destroy(NetworkView* view) {
    if (!view) return false;
    if (!requireRoom("Destroy")) return false;
    const bool roomObject = view->creator_ == 0 || view->owner_ == 0;
    if (!view->networked_ || !(view->owner_ == localActor_ || (roomObject && isMasterClient()))) {
        world_.log().error(str("network: may not destroy '", view->gameObject()->name, "' (view ",
                               view->viewID, ", owner #", view->owner_, ")"));
        return false;
    }
    send(DestroyObject{view->viewID});
    forgetBuffered(view->viewID);
    // Unregistering first clears registered_, so the view's OnDestroy does not call viewDestroyed
    // and send a second DestroyObject.
    unregisterView(*view);
    world_.destroy(view->gameObject());
    return true;
}

// Reached from the view's OnDestroy while it is still registered, so not after Destroy or a relay
// announcement. Views placed in a scene, and views outside a room, are just unregistered.
void NetworkClient::viewDestroyed(NetworkView& view) {
    unregisterView(view);
    if (!view.networked_ || !inRoom()) return;
    const bool roomObject = view.creator_ == 0 || view.owner_ == 0;
    forgetBuffered(view.viewID);
    // Without this the relay would keep the object, send it to later joiners and hold its view id.
    if (view.owner_ == localActor_ || (roomObject && isMasterClient())) send(DestroyObject{view.viewID});
}

void NetworkClient::on(const ObjectCreated& m) {
    if (!inRoom()) return;
    if (GetView(m.object.viewId)) {
        world_.log().warning(str("network: view ", m.object.viewId, " exists already; creation ignored"));
        return;
    }
    build(m.object, m.ownerActor, m.creatorActor, m.epoch);
}

void NetworkClient::on(const ObjectDestroyed& m) {
    if (!inRoom()) return;
    forgetBuffered(m.viewId);
    if (auto* v = GetView(m.viewId)) {
        unregisterView(*v);
        world_.destroy(v->gameObject());
    }
}

void NetworkClient::on(const OwnerChanged& m) {
    if (!inRoom()) return;
    auto* v = GetView(m.viewId);
    // A message older than the known epoch is dropped, an equal one is applied: at epoch 3, a
    // message with epoch 2 is ignored, while 3 or 4 is accepted.
    if (!v || m.epoch < v->epoch_) return;
    const int previous = v->owner_;
    v->owner_ = m.ownerActor;
    v->epoch_ = m.epoch;
    // A callback may destroy the view; the reference then goes empty and the remaining callbacks
    // are skipped.
    Ref<NetworkView> ref(v);
    emit([&](INetworkCallbacks& cb) {
        if (ref) cb.OnOwnershipTransferred(*ref, previous);
    });
}

// Passes the request to the game's callbacks and changes nothing itself. owner_ moves when
// OwnerChanged arrives.
void NetworkClient::on(const OwnershipRequested& m) {
    if (!inRoom()) return;
    auto* v = GetView(m.viewId);
    if (!v) return;
    Ref<NetworkView> ref(v);
    const NetPlayer requester = playerOrUnknown(m.requesterActor);
    emit([&](INetworkCallbacks& cb) {
        if (ref) cb.OnOwnershipRequest(*ref, requester);
    });
}

void NetworkClient::requestOwnership(NetworkView& view) {
    if (!requireRoom("RequestOwnership")) return;
    send(sk::RequestOwnership{view.viewID, view.epoch_});
}

void NetworkClient::transferOwnership(NetworkView& view, int actor) {
    if (!requireRoom("TransferOwnership")) return;
    send(sk::TransferOwnership{view.viewID, actor});
}

// ---- remote calls ----

void NetworkClient::sendRpc(NetworkView& view, const std::string& method, RpcTarget target, int targetActor,
                            std::vector<NetValue> args) {
    // The order below matters: quota check, send, note, local run. A failure returns at once, so a
    // refused call is neither counted nor run here.
    if (!requireRoom(str("RPC \"", method, "\"").c_str())) return;
    if (view.viewID <= 0) {
        world_.log().error(
            str("network: RPC \"", method, "\" on '", view.gameObject()->name, "' without a view id"));
        return;
    }
    const bool buffered = target == RpcTarget::AllBuffered || target == RpcTarget::OthersBuffered;
    const bool latestOnly = buffered && view.keepsLatestOnly(method);
    if (buffered && bufferedQuota_ > 0) {
        // Checked before the call runs here: a call the relay would refuse must not run on this client alone.
        const auto replaced = latestOnly
                                  ? std::count_if(buffered_.begin(), buffered_.end(),
                                                  [&](const BufferedEntry& e) {
                                                      return e.viewId == view.viewID && e.method == method;
                                                  })
                                  : 0;
        // A latest-only call takes the place of its earlier entries, so those do not count. With a
        // quota of 3 and 3 entries, one of them replaced, 3 - 1 = 2 is below 3 and the call goes
        // out; with none replaced it is refused.
        if (buffered_.size() - static_cast<size_t>(replaced) >= bufferedQuota_) {
            const std::string why = str("buffered call quota reached (", bufferedQuota_, " per room): RPC \"",
                                        method, "\" on '", view.gameObject()->name, "' not sent");
            world_.log().error(str("network: ", why));
            // Queued instead of emitted, so the callbacks do not run inside the caller's RPC; why
            // is captured by value because the event outlives this function.
            localEvents_.push_back([this, why] {
                emit([&](INetworkCallbacks& cb) {
                    cb.OnOperationRefused(NetOperation::Rpc, NetError::QuotaExceeded, why);
                });
            });
            return;
        }
    }
    RpcCall call{view.viewID, method, target, targetActor, args, latestOnly};
    if (!send(call)) return;
    if (buffered) noteBuffered(view.viewID, method, localActor_, latestOnly);
    // The sender runs its own share at once.
    const bool runHere = target == RpcTarget::All || target == RpcTarget::AllBuffered ||
                         (target == RpcTarget::MasterClient && isMasterClient()) ||
                         (target == RpcTarget::Player && targetActor == localActor_);
    if (runHere) runRpc(view, method, args, localActor_, time());
}

void NetworkClient::on(const RpcDelivered& m) {
    if (!inRoom()) return;
    // Noted before the view is looked up: a call for a missing view still takes a place in the
    // room's buffer.
    if (m.buffered) noteBuffered(m.viewId, m.method, m.senderActor, m.latestOnly);
    auto* v = GetView(m.viewId);
    if (!v) {
        world_.log().warning(
            str("network: remote call \"", m.method, "\" for missing view ", m.viewId, " ignored"));
        return;
    }
    runRpc(*v, m.method, m.args, m.senderActor, m.serverTimeMs / 1000.0);
}

// Adds a call to buffered_, which sendRpc measures against the quota. A latest-only call first
// removes all entries for the same view and method, whoever sent them, so one remains.
void NetworkClient::noteBuffered(int viewId, const std::string& method, int sender, bool latestOnly) {
    if (latestOnly)
        std::erase_if(buffered_,
                      [&](const BufferedEntry& e) { return e.viewId == viewId && e.method == method; });
    buffered_.push_back(BufferedEntry{viewId, method, sender});
}

void NetworkClient::forgetBuffered(int viewId) {
    std::erase_if(buffered_, [&](const BufferedEntry& e) { return e.viewId == viewId; });
}

// Offers the call to the object's receivers in turn and stops at the first that runs it, so at
// most one method runs. If none does, the call is dropped with a warning.
void NetworkClient::runRpc(NetworkView& view, const std::string& method, const std::vector<NetValue>& args,
                           int sender, double timestamp) {
    MessageInfo info{playerOrUnknown(sender), timestamp, Ref<NetworkView>(&view), this};
    bool named = false;
    Ref<GameObject> obj(view.gameObject());
    for (auto* receiver : view.gameObject()->GetComponents<RpcReceiver>()) {
        const RpcResult r = receiver->receiveRpc(method, args, info);
        if (r == RpcResult::Called) return;
        named = named || r == RpcResult::ArgumentsDoNotMatch;
        if (!obj) return;
    }
    std::vector<std::string> kinds;
    for (auto& a : args)
        kinds.push_back(kindName(a));
    if (named)
        world_.log().warning(str("network: remote call \"", method, "\" (", join(kinds, ", "), ") on '",
                                 view.gameObject()->name, "' matches none of its overloads; ignored"));
    else
        world_.log().warning(str("network: no component of '", view.gameObject()->name,
                                 "' receives remote call \"", method, "\"; ignored"));
}

// ---- streams ----

void NetworkClient::serializeViews() {
    StreamUpdate update;
    for (auto& [id, ref] : views_) {
        NetworkView* v = ref.get();
        if (!v || !v->isMine() || !v->gameObject()->activeInHierarchy() || v->gameObject()->destroying())
            continue;
        NetStream stream;
        for (auto* c : v->streamComponents())
            c->OnSerializeNetworkView(stream, true);
        if (stream.count() == 0) continue;
        // Dropped whole, because the reader takes values in the written order and a cut stream
        // would not fit it.
        if (stream.count() > nl::kMaxStreamValues) {
            world_.log().error(str("network: '", v->gameObject()->name, "' writes ", stream.count(),
                                   " stream values, at most ", nl::kMaxStreamValues, "; not sent"));
            continue;
        }
        update.entries.push_back(StreamEntry{id, v->epoch_, stream.takeValues()});
        // A full batch goes out at once and the remainder after the loop: with a limit of 10, 23
        // entries leave as 10, 10 and 3.
        if (update.entries.size() == nl::kMaxStreamEntries) {
            send(update, Delivery::Unreliable);
            update.entries.clear();
        }
    }
    if (!update.entries.empty()) send(update, Delivery::Unreliable);
}

void NetworkClient::on(const StreamBundle& m) {
    if (!inRoom()) return;
    for (auto& e : m.entries) {
        // The epoch must match exactly, so a stream from a newer owner is also skipped until
        // OwnerChanged has been applied here.
        NetworkView* v = GetView(e.viewId);
        // Our own objects, and state from an owner that has since handed over, are not applied.
        if (!v || v->isMine() || e.epoch != v->epoch_) continue;
        // One stream passes through all components in turn, so both sides need the same
        // streamComponents order, and each component must read as many values as it wrote.
        NetStream stream(e.values, m.serverTimeMs / 1000.0);
        Ref<NetworkView> ref(v);
        for (auto* c : v->streamComponents()) {
            c->OnSerializeNetworkView(stream, false);
            // Reading may destroy the object, and its remaining components with it.
            if (!ref) break;
        }
        if (stream.failed())
            world_.log().warning(str("network: stream of '", v->gameObject()->name, "': ", stream.error()));
    }
}

}  // namespace sk
