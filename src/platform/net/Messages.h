// Every message between a client and the relay, declared once: its fields, their order and ranges.
// `encodeMessage`/`decodeMessage` and all validation come from these `visit` lists.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Result.h"
#include "platform/net/NetLimits.h"
#include "platform/net/NetValue.h"

namespace sk {

namespace nl = netlimits;

enum class RpcTarget : int32_t { All = 0, Others, AllBuffered, OthersBuffered, MasterClient, Player };
enum class OwnershipOption : int32_t { Fixed = 0, Takeover, Request };

// Which request a refusal answers.
enum class NetOperation : int32_t {
    Connect = 0,
    JoinLobby,
    CreateRoom,
    JoinRoom,
    LeaveRoom,
    SetProperties,
    Rpc,
    Instantiate,
    Destroy,
    Ownership,
    Stream,
    Message,
};

// Refusal codes (with a message a person can read beside them).
enum class NetError : int32_t {
    None = 0,
    Malformed,
    VersionMismatch,
    UnknownRegion,
    NotConnected,
    NotInLobby,
    NotInRoom,
    AlreadyInRoom,
    RoomExists,
    RoomFull,
    RoomClosed,
    RoomNotFound,
    WrongPassword,
    NotAllowed,
    CompareFailed,
    QuotaExceeded,
    RateLimited,
    UnknownObject,
    IdInUse,
    InvalidArgument,
};
const char* netErrorName(NetError e);

// ---- pieces used inside messages ----

struct RoomListing {
    std::string name;
    int32_t playerCount = 0;
    int32_t maxPlayers = 0;
    bool open = true;
    bool hasPassword = false;
    PropertyTable properties;  // only the lobby-visible ones
    template <class V>
    void visit(V& v) {
        v.text("name", name, nl::kMaxNameBytes);
        v.integer("playerCount", playerCount, 0, nl::kMaxPlayersPerRoom);
        v.integer("maxPlayers", maxPlayers, 1, nl::kMaxPlayersPerRoom);
        v.boolean("open", open);
        v.boolean("hasPassword", hasPassword);
        v.table("properties", properties, nl::kMaxLobbyKeys);
    }
};

struct PlayerListing {
    int32_t actorNumber = 0;
    std::string nickname;
    bool inactive = false;
    PropertyTable properties;
    template <class V>
    void visit(V& v) {
        v.integer("actorNumber", actorNumber, 1, nl::kMaxActorNumber);
        v.text("nickname", nickname, nl::kMaxNameBytes);
        v.boolean("inactive", inactive);
        v.table("properties", properties, nl::kMaxTableKeys);
    }
};

struct StreamEntry {
    int32_t viewId = 0;
    int32_t epoch = 0;
    std::vector<NetValue> values;
    template <class V>
    void visit(V& v) {
        v.integer("viewId", viewId, 1, INT32_MAX);
        v.integer("epoch", epoch, 0, INT32_MAX);
        v.values("values", values, nl::kMaxStreamValues);
    }
};

// ---- client to relay ----

struct Hello {
    int32_t protocolVersion = nl::kProtocolVersion;
    std::string appVersion;
    std::string region;
    std::string nickname;
    template <class V>
    void visit(V& v) {
        v.integer("protocolVersion", protocolVersion, 0, 65535);
        v.text("appVersion", appVersion, nl::kMaxVersionBytes);
        v.text("region", region, nl::kMaxRegionBytes);
        v.text("nickname", nickname, nl::kMaxNameBytes);
    }
};

struct JoinLobby {
    template <class V>
    void visit(V&) {}
};

struct SetNickname {
    std::string nickname;
    template <class V>
    void visit(V& v) {
        v.text("nickname", nickname, nl::kMaxNameBytes);
    }
};

// The room property a game keeps its join password under. The relay takes a password found there as the
// room's password and keeps its text out of every room table and lobby list it sends.
inline constexpr const char* kRoomPasswordKey = "Password";

struct CreateRoom {
    std::string name;
    int32_t maxPlayers = 0;
    bool open = true;
    bool visible = true;
    PropertyTable properties;
    std::vector<std::string> lobbyKeys;
    std::string password;  // empty: anyone may join
    template <class V>
    void visit(V& v) {
        v.text("name", name, nl::kMaxNameBytes);
        v.integer("maxPlayers", maxPlayers, 1, nl::kMaxPlayersPerRoom);
        v.boolean("open", open);
        v.boolean("visible", visible);
        v.table("properties", properties, nl::kMaxTableKeys);
        v.texts("lobbyKeys", lobbyKeys, nl::kMaxLobbyKeys, nl::kMaxNameBytes);
        v.text("password", password, nl::kMaxPasswordBytes);
    }
};

struct JoinRoom {
    std::string name;
    std::string password;
    template <class V>
    void visit(V& v) {
        v.text("name", name, nl::kMaxNameBytes);
        v.text("password", password, nl::kMaxPasswordBytes);
    }
};

struct LeaveRoom {
    template <class V>
    void visit(V&) {}
};

// A merged write into the room's table (actorNumber 0) or one player's table. With `expected`,
// the write happens only if every listed key currently holds that value (null: absent).
struct SetProperties {
    int32_t actorNumber = 0;
    PropertyTable properties;
    PropertyTable expected;
    template <class V>
    void visit(V& v) {
        v.integer("actorNumber", actorNumber, 0, nl::kMaxActorNumber);
        v.table("properties", properties, nl::kMaxKeysPerWrite);
        v.table("expected", expected, nl::kMaxKeysPerWrite);
    }
};

struct RpcCall {
    int32_t viewId = 0;
    std::string method;
    RpcTarget target = RpcTarget::All;
    int32_t targetActor = 0;  // for RpcTarget::Player
    std::vector<NetValue> args;
    // Buffered calls only: this call replaces the room's earlier buffered calls of the same method on
    // the same object, so state-like calls keep one entry in the log.
    bool latestOnly = false;
    template <class V>
    void visit(V& v) {
        v.integer("viewId", viewId, 1, INT32_MAX);
        v.text("method", method, nl::kMaxNameBytes);
        v.integer("target", target, 0, static_cast<int>(RpcTarget::Player));
        v.integer("targetActor", targetActor, 0, nl::kMaxActorNumber);
        v.values("args", args, nl::kMaxCallArgs);
        v.boolean("latestOnly", latestOnly);
    }
};

struct Instantiate {
    int32_t viewId = 0;
    std::string templateName;
    Vector3 position{};
    Quaternion rotation{1, 0, 0, 0};
    int32_t group = 0;
    bool roomObject = false;
    OwnershipOption ownership = OwnershipOption::Fixed;
    std::vector<NetValue> data;
    template <class V>
    void visit(V& v) {
        v.integer("viewId", viewId, 1, INT32_MAX);
        v.text("templateName", templateName, nl::kMaxNameBytes);
        v.vector3("position", position);
        v.quaternion("rotation", rotation);
        v.integer("group", group, 0, 255);
        v.boolean("roomObject", roomObject);
        v.integer("ownership", ownership, 0, static_cast<int>(OwnershipOption::Request));
        v.values("data", data, nl::kMaxCreationData);
    }
};

struct DestroyObject {
    int32_t viewId = 0;
    template <class V>
    void visit(V& v) {
        v.integer("viewId", viewId, 1, INT32_MAX);
    }
};

// Granted only while `seenEpoch` is still the object's ownership epoch: of two requests made on the same
// view of the object, the first wins and the second is refused.
struct RequestOwnership {
    int32_t viewId = 0;
    int32_t seenEpoch = 0;
    template <class V>
    void visit(V& v) {
        v.integer("viewId", viewId, 1, INT32_MAX);
        v.integer("seenEpoch", seenEpoch, 0, INT32_MAX);
    }
};

struct TransferOwnership {
    int32_t viewId = 0;
    int32_t newOwner = 0;
    template <class V>
    void visit(V& v) {
        v.integer("viewId", viewId, 1, INT32_MAX);
        v.integer("newOwner", newOwner, 0, nl::kMaxActorNumber);
    }
};

// The owner's state of its objects for one tick.
struct StreamUpdate {
    std::vector<StreamEntry> entries;
    template <class V>
    void visit(V& v) {
        v.list("entries", entries, nl::kMaxStreamEntries);
    }
};

struct Ping {
    double clientTimeMs = 0;
    template <class V>
    void visit(V& v) {
        v.real("clientTimeMs", clientTimeMs);
    }
};

// ---- relay to client ----

struct Welcome {
    int32_t peerId = 0;
    double serverTimeMs = 0;
    template <class V>
    void visit(V& v) {
        v.integer("peerId", peerId, 1, INT32_MAX);
        v.real("serverTimeMs", serverTimeMs);
    }
};

struct Refused {
    NetOperation operation = NetOperation::Message;
    NetError code = NetError::None;
    std::string message;
    int32_t viewId = 0;  // the object concerned, if any
    template <class V>
    void visit(V& v) {
        v.integer("operation", operation, 0, static_cast<int>(NetOperation::Message));
        v.integer("code", code, 0, static_cast<int>(NetError::InvalidArgument));
        v.text("message", message, nl::kMaxReasonBytes);
        v.integer("viewId", viewId, 0, INT32_MAX);
    }
};

struct LobbyJoined {
    template <class V>
    void visit(V&) {}
};

struct RoomList {
    std::vector<RoomListing> rooms;
    int32_t roomCount = 0;
    int32_t playersInRooms = 0;
    int32_t playersOnline = 0;
    template <class V>
    void visit(V& v) {
        v.list("rooms", rooms, nl::kMaxRoomsListed);
        v.integer("roomCount", roomCount, 0, INT32_MAX);
        v.integer("playersInRooms", playersInRooms, 0, INT32_MAX);
        v.integer("playersOnline", playersOnline, 0, INT32_MAX);
    }
};

// First message of the join snapshot; players, objects and buffered calls follow, then JoinComplete.
struct RoomJoined {
    std::string name;
    int32_t actorNumber = 0;
    int32_t maxPlayers = 0;
    bool open = true;
    bool visible = true;
    PropertyTable properties;
    std::vector<std::string> lobbyKeys;
    int32_t masterActor = 0;
    int32_t masterTerm = 0;
    // How many buffered calls the room keeps at most; a client checks it before it runs one itself.
    int32_t bufferedCallQuota = 0;
    template <class V>
    void visit(V& v) {
        v.text("name", name, nl::kMaxNameBytes);
        v.integer("actorNumber", actorNumber, 1, nl::kMaxActorNumber);
        v.integer("maxPlayers", maxPlayers, 1, nl::kMaxPlayersPerRoom);
        v.boolean("open", open);
        v.boolean("visible", visible);
        v.table("properties", properties, nl::kMaxTableKeys);
        v.texts("lobbyKeys", lobbyKeys, nl::kMaxLobbyKeys, nl::kMaxNameBytes);
        v.integer("masterActor", masterActor, 0, nl::kMaxActorNumber);
        v.integer("masterTerm", masterTerm, 0, INT32_MAX);
        v.integer("bufferedCallQuota", bufferedCallQuota, 0, INT32_MAX);
    }
};

struct PlayerEntered {
    PlayerListing player;
    bool snapshot = false;  // part of the join snapshot: already there, not a newcomer
    template <class V>
    void visit(V& v) {
        v.nested("player", player);
        v.boolean("snapshot", snapshot);
    }
};

struct JoinComplete {
    template <class V>
    void visit(V&) {}
};

struct PlayerLeft {
    int32_t actorNumber = 0;
    template <class V>
    void visit(V& v) {
        v.integer("actorNumber", actorNumber, 1, nl::kMaxActorNumber);
    }
};

struct NicknameChanged {
    int32_t actorNumber = 0;
    std::string nickname;
    template <class V>
    void visit(V& v) {
        v.integer("actorNumber", actorNumber, 1, nl::kMaxActorNumber);
        v.text("nickname", nickname, nl::kMaxNameBytes);
    }
};

struct MasterChanged {
    int32_t actorNumber = 0;
    int32_t term = 0;
    template <class V>
    void visit(V& v) {
        v.integer("actorNumber", actorNumber, 0, nl::kMaxActorNumber);
        v.integer("term", term, 0, INT32_MAX);
    }
};

struct PropertiesChanged {
    int32_t actorNumber = 0;  // 0: the room
    int32_t senderActor = 0;
    PropertyTable properties;
    template <class V>
    void visit(V& v) {
        v.integer("actorNumber", actorNumber, 0, nl::kMaxActorNumber);
        v.integer("senderActor", senderActor, 0, nl::kMaxActorNumber);
        v.table("properties", properties, nl::kMaxTableKeys);
    }
};

struct RpcDelivered {
    int32_t viewId = 0;
    std::string method;
    int32_t senderActor = 0;
    double serverTimeMs = 0;
    std::vector<NetValue> args;
    bool buffered = false;    // kept in the room's log (so every client can count the log)
    bool latestOnly = false;  // replaced the log's earlier calls of this method on this object
    template <class V>
    void visit(V& v) {
        v.integer("viewId", viewId, 1, INT32_MAX);
        v.text("method", method, nl::kMaxNameBytes);
        v.integer("senderActor", senderActor, 0, nl::kMaxActorNumber);
        v.real("serverTimeMs", serverTimeMs);
        v.values("args", args, nl::kMaxCallArgs);
        v.boolean("buffered", buffered);
        v.boolean("latestOnly", latestOnly);
    }
};

struct ObjectCreated {
    Instantiate object;
    int32_t creatorActor = 0;
    int32_t ownerActor = 0;  // 0: the room (the master client drives it)
    int32_t epoch = 0;
    double serverTimeMs = 0;
    template <class V>
    void visit(V& v) {
        v.nested("object", object);
        v.integer("creatorActor", creatorActor, 0, nl::kMaxActorNumber);
        v.integer("ownerActor", ownerActor, 0, nl::kMaxActorNumber);
        v.integer("epoch", epoch, 0, INT32_MAX);
        v.real("serverTimeMs", serverTimeMs);
    }
};

struct ObjectDestroyed {
    int32_t viewId = 0;
    template <class V>
    void visit(V& v) {
        v.integer("viewId", viewId, 1, INT32_MAX);
    }
};

struct OwnerChanged {
    int32_t viewId = 0;
    int32_t ownerActor = 0;
    int32_t epoch = 0;
    template <class V>
    void visit(V& v) {
        v.integer("viewId", viewId, 1, INT32_MAX);
        v.integer("ownerActor", ownerActor, 0, nl::kMaxActorNumber);
        v.integer("epoch", epoch, 0, INT32_MAX);
    }
};

// Asks the owner of a Request-option object to hand it over.
struct OwnershipRequested {
    int32_t viewId = 0;
    int32_t requesterActor = 0;
    template <class V>
    void visit(V& v) {
        v.integer("viewId", viewId, 1, INT32_MAX);
        v.integer("requesterActor", requesterActor, 1, nl::kMaxActorNumber);
    }
};

// One tick of every other owner's state, coalesced for one recipient.
struct StreamBundle {
    double serverTimeMs = 0;
    std::vector<StreamEntry> entries;
    template <class V>
    void visit(V& v) {
        v.real("serverTimeMs", serverTimeMs);
        v.list("entries", entries, nl::kMaxStreamEntries);
    }
};

struct Pong {
    double clientTimeMs = 0;
    double serverTimeMs = 0;
    template <class V>
    void visit(V& v) {
        v.real("clientTimeMs", clientTimeMs);
        v.real("serverTimeMs", serverTimeMs);
    }
};

// The relay closes the connection after this.
struct Kicked {
    NetError code = NetError::None;
    std::string reason;
    template <class V>
    void visit(V& v) {
        v.integer("code", code, 0, static_cast<int>(NetError::InvalidArgument));
        v.text("reason", reason, nl::kMaxReasonBytes);
    }
};

// The index of each alternative is its type byte on the wire: only append.
using NetMessage =
    std::variant<Hello, JoinLobby, SetNickname, CreateRoom, JoinRoom, LeaveRoom, SetProperties, RpcCall,
                 Instantiate, DestroyObject, RequestOwnership, TransferOwnership, StreamUpdate, Ping, Welcome,
                 Refused, LobbyJoined, RoomList, RoomJoined, PlayerEntered, JoinComplete, PlayerLeft,
                 NicknameChanged, MasterChanged, PropertiesChanged, RpcDelivered, ObjectCreated,
                 ObjectDestroyed, OwnerChanged, OwnershipRequested, StreamBundle, Pong, Kicked>;

// The message's name for logs ("CreateRoom").
const char* messageName(const NetMessage& m);
const char* messageName(size_t typeIndex);

// Fails (changing nothing) when a field breaks its declared bounds or the whole passes kMaxMessageBytes.
Result<std::vector<uint8_t>> encodeMessage(const NetMessage& m);
// Fails with the reason when the bytes are not exactly one well-formed message within its bounds.
Result<NetMessage> decodeMessage(const uint8_t* data, size_t size);
inline Result<NetMessage> decodeMessage(const std::vector<uint8_t>& bytes) {
    return decodeMessage(bytes.data(), bytes.size());
}

}  // namespace sk
