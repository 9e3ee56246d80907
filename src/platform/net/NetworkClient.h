// NetworkClient: one world's connection to the relay and its view of the lobby and the room.
// Incoming messages are dispatched in beforeUpdate (unless delivery is paused, then they wait in
// order); outgoing traffic is flushed in endFrame at `sendRate`, object streams at `serializationRate`.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/WorldSystem.h"
#include "platform/net/INetworkCallbacks.h"
#include "platform/net/Messages.h"
#include "platform/net/NetPlayer.h"
#include "platform/net/RoomOptions.h"
#include "platform/net/RpcReceiver.h"
#include "platform/net/Transport.h"

namespace sk {

class World;
class GameObject;
class NetworkView;

enum class ClientState { Disconnected, Connecting, ConnectedToMaster, Joining, InRoom };

class NetworkClient : public WorldSystem {
public:
    explicit NetworkClient(World& world);
    ~NetworkClient() override;
    NetworkClient(const NetworkClient&) = delete;
    NetworkClient& operator=(const NetworkClient&) = delete;

    // Where connections come from (the in-process network or UDP).
    void setConnector(std::shared_ptr<Connector> connector) { connector_ = std::move(connector); }

    // ---- connection and lobby ----
    // Starts connecting; OnConnectedToMaster follows (or OnDisconnected with the reason).
    bool Connect(const std::string& region, const std::string& appVersion);
    void Disconnect();
    ClientState state() const { return state_; }
    bool connected() const {
        return state_ != ClientState::Disconnected && state_ != ClientState::Connecting;
    }
    bool connecting() const { return state_ == ClientState::Connecting; }
    const std::string& region() const { return region_; }
    const std::string& appVersion() const { return appVersion_; }
    // Joined automatically after connecting unless turned off.
    bool autoJoinLobby = true;
    bool JoinLobby();
    bool insideLobby() const { return inLobby_ && state_ == ClientState::ConnectedToMaster; }
    const std::vector<RoomInfo>& GetRoomList() const { return roomList_; }
    int countOfRooms() const { return countOfRooms_; }
    int countOfPlayersInRooms() const { return countOfPlayersInRooms_; }
    int countOfPlayersOnline() const { return countOfPlayersOnline_; }

    // ---- rooms ----
    bool CreateRoom(const std::string& name, const RoomOptions& options);
    bool JoinRoom(const std::string& name, const std::string& password = {});
    bool LeaveRoom();
    bool inRoom() const { return state_ == ClientState::InRoom; }
    // The current room, or null outside of one.
    const NetRoom* room() const { return inRoom() ? &room_ : nullptr; }

    const std::string& nickName() const { return nickName_; }
    void setNickName(const std::string& name);

    // Players of the room by actor number; the local one first among them is `localPlayer`.
    const NetPlayer& localPlayer() const;
    std::vector<NetPlayer> playerList() const;
    std::vector<NetPlayer> otherPlayers() const;
    const NetPlayer* findPlayer(int actorNumber) const;
    const NetPlayer* masterClient() const;
    bool isMasterClient() const { return inRoom() && masterActor_ == localActor_; }
    int masterTerm() const { return masterTerm_; }

    // Merged writes; with `expected`, only if every listed key holds that value now (compare-and-set:
    // then nothing changes locally until the relay agrees). A null value removes the key.
    bool SetRoomProperties(const PropertyTable& properties, const PropertyTable* expected = nullptr);
    bool SetPlayerProperties(const PropertyTable& properties, const PropertyTable* expected = nullptr);

    // ---- networked objects ----
    // Builds the template here at once and on every other client; the object needs a NetworkView.
    GameObject* Instantiate(const std::string& templateName, const Vector3& position,
                            const Quaternion& rotation, int group = 0, std::vector<NetValue> data = {});
    // Master client only: an object owned by the room that passes to each new master.
    GameObject* InstantiateRoomObject(const std::string& templateName, const Vector3& position,
                                      const Quaternion& rotation, int group = 0,
                                      std::vector<NetValue> data = {});
    // Only the owner (or the master client for room objects) destroys; removes it everywhere.
    bool Destroy(GameObject* object);
    bool Destroy(NetworkView* view);
    NetworkView* GetView(int viewId) const;
    // Views registered here: networked objects and the scene's own.
    size_t viewCount() const { return views_.size(); }

    // ---- time and delivery ----
    // The relay's clock in seconds, shared by every client of the room.
    double time() const;
    // Round-trip time in milliseconds.
    int GetPing() const { return static_cast<int>(rttMs_ + 0.5); }
    // False: incoming messages wait, in order, until it is true again (a map is loading).
    bool isMessageQueueRunning = true;
    int sendRate = 20;
    int serializationRate = 10;
    size_t queuedMessages() const { return inbound_.size(); }

    // ---- WorldSystem ----
    void beforeUpdate() override;
    void endFrame() override;

    // How many buffered calls the room's log holds as far as this client knows (its own and those it was
    // sent), and the room's quota for them (0 outside of a room).
    size_t bufferedCallCount() const { return buffered_.size(); }
    size_t bufferedCallQuota() const { return bufferedQuota_; }

    // Internal to NetworkView.
    void registerView(NetworkView& view);
    void unregisterView(NetworkView& view);
    // The view's object is being destroyed; an object of ours that the game destroyed goes on the relay too.
    void viewDestroyed(NetworkView& view);
    void sendRpc(NetworkView& view, const std::string& method, RpcTarget target, int targetActor,
                 std::vector<NetValue> args);
    void requestOwnership(NetworkView& view);
    void transferOwnership(NetworkView& view, int actor);
    struct PendingView {
        int viewId = 0;
        int owner = 0;
        int creator = 0;
        int epoch = 0;
        int group = 0;
        std::vector<NetValue> data;
    };
    // The id and owner the NetworkView of an object being built by the network takes in its Awake.
    PendingView* pendingView() { return pending_ ? &*pending_ : nullptr; }
    void takePending() { pending_.reset(); }
    int localActor() const { return localActor_; }
    NetPlayer playerOrUnknown(int actorNumber) const;

private:
    struct Inbound {
        NetMessage message;
    };
    void dispatch(const NetMessage& m);
    void on(const Welcome& m);
    void on(const Refused& m);
    void on(const LobbyJoined& m);
    void on(const RoomList& m);
    void on(const RoomJoined& m);
    void on(const PlayerEntered& m);
    void on(const JoinComplete& m);
    void on(const PlayerLeft& m);
    void on(const NicknameChanged& m);
    void on(const MasterChanged& m);
    void on(const PropertiesChanged& m);
    void on(const RpcDelivered& m);
    void on(const ObjectCreated& m);
    void on(const ObjectDestroyed& m);
    void on(const OwnerChanged& m);
    void on(const OwnershipRequested& m);
    void on(const StreamBundle& m);
    void on(const Kicked& m);
    template <class M>
    void on(const M& m);  // messages a client never receives

    bool send(const NetMessage& m, Delivery d = Delivery::Reliable);
    void sendNow(const NetMessage& m, Delivery d);
    bool requireRoom(const char* what);
    void lostConnection(const std::string& reason);
    void clearRoom();
    void announceJoinIfDue(const NetMessage* next);  // next: the message about to be dispatched
    GameObject* instantiate(const std::string& templateName, const Vector3& position,
                            const Quaternion& rotation, int group, std::vector<NetValue> data,
                            bool roomObject);
    GameObject* build(const sk::Instantiate& creation, int owner, int creator, int epoch);
    int allocateViewId();
    void runRpc(NetworkView& view, const std::string& method, const std::vector<NetValue>& args, int sender,
                double timestamp);
    void serializeViews();
    void refreshMasterFlags();
    void notePong(const Pong& m);
    // Calls every active component that implements INetworkCallbacks.
    void emit(const std::function<void(INetworkCallbacks&)>& f);
    std::vector<std::pair<Ref<Component>, INetworkCallbacks*>> callbacks_;
    uint64_t callbacksGeneration_ = ~uint64_t{0};

    World& world_;
    std::shared_ptr<Connector> connector_;
    std::unique_ptr<ClientTransport> transport_;
    ClientState state_ = ClientState::Disconnected;
    std::string region_, appVersion_, nickName_;
    bool inLobby_ = false;
    std::deque<NetMessage> inbound_;
    std::vector<std::function<void()>> localEvents_;
    std::vector<std::pair<NetMessage, Delivery>> outbound_;
    std::vector<TransportEvent> events_;

    std::vector<RoomInfo> roomList_;
    int countOfRooms_ = 0, countOfPlayersInRooms_ = 0, countOfPlayersOnline_ = 0;

    NetRoom room_;
    bool creatingRoom_ = false;
    // The creation or join on its way, sent again with back-off while the relay refuses it for its rate.
    static constexpr int kEnterRetries = 4;
    static constexpr double kEnterRetryMs = 250;
    std::optional<NetMessage> entering_;
    int enterRetries_ = 0;
    double enterRetryAt_ = 0;
    bool joinAnnounced_ = false;
    int localActor_ = 0;
    int masterActor_ = 0;
    int masterTerm_ = 0;
    std::map<int, NetPlayer> players_;
    mutable NetPlayer offlinePlayer_;

    // The room's log of buffered calls as this client has seen it, in order, to check the quota before
    // running a buffered call here.
    struct BufferedEntry {
        int viewId = 0;
        std::string method;
        int sender = 0;
    };
    void noteBuffered(int viewId, const std::string& method, int sender, bool latestOnly);
    void forgetBuffered(int viewId);
    std::deque<BufferedEntry> buffered_;
    size_t bufferedQuota_ = 0;

    std::map<int, Ref<NetworkView>> views_;
    std::optional<PendingView> pending_;
    int nextViewSlot_ = 1;

    double nextSendAt_ = 0;
    double nextSerializeAt_ = 0;
    double nextPingAt_ = 0;
    double rttMs_ = 0;
    double serverOffsetMs_ = 0;
    bool havePong_ = false;
};

}  // namespace sk
