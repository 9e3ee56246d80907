// The networking events. Any active component that also derives from INetworkCallbacks gets them,
// on the main thread while incoming messages are dispatched.
#pragma once

#include <string>

#include "platform/net/Messages.h"
#include "platform/net/NetPlayer.h"

namespace sk {

class NetworkView;

class INetworkCallbacks {
public:
    virtual ~INetworkCallbacks() = default;
    virtual void OnConnectedToMaster() {}
    virtual void OnJoinedLobby() {}
    virtual void OnRoomListUpdate() {}
    virtual void OnCreatedRoom() {}
    virtual void OnJoinedRoom() {}
    virtual void OnLeftRoom() {}
    virtual void OnCreateRoomFailed(NetError /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinRoomFailed(NetError /*code*/, const std::string& /*message*/) {}
    virtual void OnPlayerEnteredRoom(const NetPlayer&) {}
    virtual void OnPlayerLeftRoom(const NetPlayer&) {}
    virtual void OnMasterClientSwitched(const NetPlayer& /*newMaster*/) {}
    virtual void OnDisconnected(const std::string& /*reason*/) {}
    virtual void OnRoomPropertiesChanged(const PropertyTable& /*changed*/) {}
    virtual void OnPlayerPropertiesChanged(const NetPlayer&, const PropertyTable& /*changed*/) {}
    // A request of ours was refused (compare-and-set failed, quota, rate limit...).
    virtual void OnOperationRefused(NetOperation, NetError, const std::string& /*message*/) {}
    // Someone asks for an object of ours whose ownership option is Request; answer with TransferOwnership.
    virtual void OnOwnershipRequest(NetworkView&, const NetPlayer& /*requester*/) {}
    virtual void OnOwnershipTransferred(NetworkView&, int /*previousOwner*/) {}
    // Our RequestOwnership lost: the object changed hands after the view we asked from (someone asked
    // first, or our copy was behind). The view already names the current owner.
    virtual void OnOwnershipRefused(NetworkView&, const std::string& /*reason*/) {}
};

// Components that the per-tick stream writes (on the owner) and reads (elsewhere), in order.
class INetSerializable {
public:
    virtual ~INetSerializable() = default;
    virtual void OnSerializeNetworkView(class NetStream& stream, bool isWriting) = 0;
};

}  // namespace sk
