// NetworkView: the component that makes an object networked. It carries the view id, the owner and the
// ownership option, sends remote calls on the object, and runs the object's per-tick stream through
// its observed components (the INetSerializable components of the object, in order, unless listed).
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/net/INetworkCallbacks.h"
#include "platform/net/Messages.h"
#include "platform/net/NetConvert.h"
#include "platform/net/NetPlayer.h"

namespace sk {

class NetworkClient;

class NetworkView : public Component {
    SK_COMPONENT(NetworkView)

public:
    NetworkView() = default;
    // A copy (Instantiate of an existing object) is a new local object: it keeps the settings, not the
    // identity, owner or observed list of the original.
    NetworkView(const NetworkView& o)
        : Component(o),
          ownershipTransfer(o.ownershipTransfer),
          group(o.group),
          latestOnlyCalls(o.latestOnlyCalls) {}

    // Template or scene data: "viewID" (objects placed in a scene: 1..999), "ownershipTransfer"
    // ("Fixed", "Takeover" or "Request"), "latestOnlyCalls" (method names).
    void Deserialize(Fields& fields) override;
    void Awake() override;
    void OnDestroy() override;

    int viewID = 0;
    OwnershipOption ownershipTransfer = OwnershipOption::Fixed;
    int group = 0;
    std::vector<NetValue> instantiationData;
    // Buffered calls of these methods keep only their latest call on this object in the room's log:
    // state-like calls ("SetOnVehicle") that a later joiner needs once, not every time they were made.
    std::vector<std::string> latestOnlyCalls;
    bool keepsLatestOnly(const std::string& method) const;
    // Written and read in this order each tick; empty: every INetSerializable component of the object.
    std::vector<Ref<Component>> observed;

    // 0: owned by the room (driven by the master client).
    int ownerActorNr() const;
    int creatorActorNr() const;
    int epoch() const;
    NetPlayer owner() const;
    // This client drives the object: its owner, or the master client for room-owned objects.
    bool isMine() const;
    bool isSceneView() const;

    template <class... Args>
    void RPC(const std::string& method, RpcTarget target, const Args&... args) {
        sendRpc(method, target, 0, {toNetValue(args)...});
    }
    template <class... Args>
    void RPC(const std::string& method, const NetPlayer& player, const Args&... args) {
        sendRpc(method, RpcTarget::Player, player.actorNumber, {toNetValue(args)...});
    }
    void RequestOwnership();
    void TransferOwnership(int actorNumber);
    void TransferOwnership(const NetPlayer& player) { TransferOwnership(player.actorNumber); }

    // The components the stream goes through, in order.
    std::vector<INetSerializable*> streamComponents() const;

private:
    friend class NetworkClient;
    void sendRpc(const std::string& method, RpcTarget target, int targetActor, std::vector<NetValue> args);
    NetworkClient* client() const;
    void adoptPending();

    int owner_ = 0;
    int creator_ = 0;
    int epoch_ = 0;
    bool networked_ = false;  // created through the network (as opposed to placed in a scene)
    bool registered_ = false;
};

}  // namespace sk
