// NetworkView: identity, ownership and the calls it forwards to the world's NetworkClient.
#include "platform/net/NetworkView.h"

#include <algorithm>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"

namespace sk {

// Gives an object its network identity and forwards its calls to the world's NetworkClient.
// Deserialize reads the settings first. Awake then adopts the identity the client left pending, if
// there is one, and registers the view when it has an id, so that the client can find it. Later
// changes of owner and epoch are made by the client.
void NetworkView::Deserialize(Fields& fields) {
    fields.get("viewID", viewID);
    if (fields.has("viewID") && (viewID < 1 || viewID >= netlimits::kViewsPerActor))
        fields.error("viewID", str("a scene object's view id is 1..", netlimits::kViewsPerActor - 1));
    std::string option;
    if (fields.get("ownershipTransfer", option)) {
        if (option == "Fixed")
            ownershipTransfer = OwnershipOption::Fixed;
        else if (option == "Takeover")
            ownershipTransfer = OwnershipOption::Takeover;
        else if (option == "Request")
            ownershipTransfer = OwnershipOption::Request;
        else
            fields.error("ownershipTransfer", "expected \"Fixed\", \"Takeover\" or \"Request\"");
    }
    fields.get("latestOnlyCalls", latestOnlyCalls);
}

bool NetworkView::keepsLatestOnly(const std::string& method) const {
    return std::find(latestOnlyCalls.begin(), latestOnlyCalls.end(), method) != latestOnlyCalls.end();
}

NetworkClient* NetworkView::client() const {
    return &world().system<NetworkClient>();
}

void NetworkView::adoptPending() {
    // Awake, isMine and the client's build may each call this; the first call that finds an
    // identity wins and later ones change nothing.
    if (networked_) return;
    auto* p = client()->pendingView();
    if (!p) return;
    // Replaces a view id read from the template data.
    viewID = p->viewId;
    owner_ = p->owner;
    creator_ = p->creator;
    epoch_ = p->epoch;
    group = p->group;
    instantiationData = p->data;
    networked_ = true;
    // Emptied so that a second view in the same object does not take the same id, and so that
    // build sees the identity was claimed.
    client()->takePending();
}

void NetworkView::Awake() {
    adoptPending();
    // A view placed in a scene arrives here with the id from its data; a view with id 0 stays
    // unregistered.
    if (viewID > 0) client()->registerView(*this);
}

void NetworkView::OnDestroy() {
    // Still registered: the object was destroyed by the game rather than through the network, and the
    // client tells the relay if the object is its own.
    if (registered_)
        if (auto* c = world().findSystem<NetworkClient>()) c->viewDestroyed(*this);
}

int NetworkView::ownerActorNr() const {
    return owner_;
}
int NetworkView::creatorActorNr() const {
    return creator_;
}
int NetworkView::epoch() const {
    return epoch_;
}
bool NetworkView::isSceneView() const {
    return !networked_;
}

NetPlayer NetworkView::owner() const {
    return client()->playerOrUnknown(owner_);
}

bool NetworkView::isMine() const {
    // Another component may ask from its own Awake, before this view's has run, so the identity is
    // adopted first; otherwise the owner would still read 0.
    const_cast<NetworkView*>(this)->adoptPending();
    auto* c = world().findSystem<NetworkClient>();
    if (!c || !c->inRoom()) return !networked_;  // offline, scene objects are ours
    return owner_ != 0 ? owner_ == c->localActor() : c->isMasterClient();
}

void NetworkView::RequestOwnership() {
    client()->requestOwnership(*this);
}
void NetworkView::TransferOwnership(int actorNumber) {
    client()->transferOwnership(*this, actorNumber);
}

void NetworkView::sendRpc(const std::string& method, RpcTarget target, int targetActor,
                          std::vector<NetValue> args) {
    client()->sendRpc(*this, method, target, targetActor, std::move(args));
}

std::vector<INetSerializable*> NetworkView::streamComponents() const {
    std::vector<INetSerializable*> out;
    if (observed.empty()) {
        for (auto& c : gameObject()->components())
            if (auto* s = dynamic_cast<INetSerializable*>(c.get())) out.push_back(s);
        return out;
    }
    // Empty references and components that are not INetSerializable are passed over.
    for (auto& ref : observed)
        if (auto* s = dynamic_cast<INetSerializable*>(ref.get())) out.push_back(s);
    return out;
}

}  // namespace sk
