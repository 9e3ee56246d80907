// The relay's room logic, with no sockets: decoded messages from peers go in, messages to peers come
// out. Regions and application versions keep lobbies apart; rooms carry properties, networked objects,
// remote calls (some buffered for late joiners), per-tick streams and a master client.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/net/Messages.h"
#include "platform/net/Transport.h"
#include "services/relay/LobbyDirectory.h"
#include "services/relay/RelayRoom.h"
#include "services/relay/TokenBucket.h"

namespace sk {

struct RelayConfig {
    std::vector<std::string> regions{"us", "eu", "au", "asia", "jp"};
    double tickIntervalMs = 50;       // one stream message per recipient per tick
    size_t bufferedCallQuota = 1000;  // per room
    size_t objectQuota = 2000;        // networked objects per room
    RateLimit streams{60, 120};       // stream messages: excess dropped
    RateLimit calls{60, 120};         // remote calls: excess refused
    RateLimit writes{30, 60};         // property writes: excess refused
    RateLimit control{60, 120};       // everything else (object creation included)
    // More refusals than this within the window disconnects the peer.
    int abuseLimit = 200;
    double abuseWindowMs = 10'000;
    // Shared by several relays when scaled out; by default each relay has its own.
    std::shared_ptr<LobbyDirectory> directory;
    std::string relayId = "relay";
    // How often lobby lists are refreshed from the directory (other relays' rooms change without us).
    double directoryRefreshMs = 1000;
    // A peer that has not said hello this long after connecting is closed.
    double helloTimeoutMs = 5000;
    // Lobbies (region and application version) in use at once; a hello that would open one more is
    // refused.
    size_t maxLobbies = 256;
};

struct RelayOutput {
    PeerId peer = 0;
    NetMessage message;
    Delivery delivery = Delivery::Reliable;
    // Stream bundles come already encoded: `encodedSize` bytes at `encodedAt` in `Relay::takenBytes()`
    // (and `message` is unused). 0: encode `message`.
    size_t encodedAt = 0;
    size_t encodedSize = 0;
};

class Relay {
public:
    Relay(RelayConfig config, Log& log);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    void connected(PeerId peer, double nowMs);
    void disconnected(PeerId peer, double nowMs);
    void receive(PeerId peer, const NetMessage& message, double nowMs);
    // Bytes from the peer that did not decode: refused with the reason, and counted as abuse.
    void malformed(PeerId peer, const std::string& reason, double nowMs);
    // Sends the stream ticks that are due.
    void update(double nowMs);
    // When update() next has something to do (a room's stream tick with data waiting, or the lobby
    // refresh): a service loop may sleep until then.
    double nextDueMs() const;

    // Messages produced since the last call, in the order they must be sent.
    std::vector<RelayOutput> takeOutput();
    // The encoded bundles of the outputs last taken; valid until the next takeOutput().
    const std::vector<uint8_t>& takenBytes() const { return encodedTaken_; }
    // Peers the relay has closed (after sending them Kicked), with the reason.
    std::vector<std::pair<PeerId, std::string>> takeClosed();

    size_t peerCount() const { return peers_.size(); }
    size_t roomCount() const;
    // Lobbies that hold a peer or a room.
    size_t lobbyCount() const;
    // A room by lobby key ("region/version") and name, or null; for tests and diagnostics.
    const RelayRoom* findRoom(const std::string& lobby, const std::string& name) const;
    static std::string lobbyKey(const std::string& region, const std::string& appVersion);

private:
    struct Peer {
        PeerId id = 0;
        bool welcomed = false;
        bool inLobby = false;
        std::string lobby;
        std::string nickname;
        RelayRoom* room = nullptr;
        int32_t actor = 0;
        TokenBucket streams, calls, writes, control;
        std::deque<double> refusals;
        bool streamsOverRate = false;
    };

    void handle(Peer& p, const Hello& m, double now);
    void handle(Peer& p, const JoinLobby& m, double now);
    void handle(Peer& p, const SetNickname& m, double now);
    void handle(Peer& p, const CreateRoom& m, double now);
    void handle(Peer& p, const JoinRoom& m, double now);
    void handle(Peer& p, const LeaveRoom& m, double now);
    void handle(Peer& p, const SetProperties& m, double now);
    void handle(Peer& p, const RpcCall& m, double now);
    void handle(Peer& p, const Instantiate& m, double now);
    void handle(Peer& p, const DestroyObject& m, double now);
    void handle(Peer& p, const RequestOwnership& m, double now);
    void handle(Peer& p, const TransferOwnership& m, double now);
    void handle(Peer& p, const StreamUpdate& m, double now);
    void handle(Peer& p, const Ping& m, double now);
    template <class M>
    void handle(Peer& p, const M&, double now);  // relay-to-client messages sent by a client

    void send(PeerId peer, NetMessage m, Delivery d = Delivery::Reliable);
    void refuse(Peer& p, NetOperation op, NetError code, std::string message, double now, int32_t viewId = 0);
    // The object `viewId` names in the sender's room; null, with the sender refused, when he is in no
    // room (told `outsideRoom`) or the room has no such object.
    RelayObject* roomObject(Peer& p, NetOperation op, int32_t viewId, const char* outsideRoom, double now);
    void kick(Peer& p, NetError code, const std::string& reason);
    void noteAbuse(Peer& p, double now);
    // Room-wide sends: everyone, or everyone but one actor.
    void toRoom(RelayRoom& r, const NetMessage& m, int32_t exceptActor = 0, Delivery d = Delivery::Reliable);

    void enterRoom(Peer& p, RelayRoom& r, double now);
    void leaveRoom(Peer& p, double now);
    void chooseMaster(RelayRoom& r);
    void removeObject(RelayRoom& r, int32_t viewId, int32_t exceptActor);
    void changeOwner(RelayRoom& r, int32_t viewId, RelayObject& o, int32_t owner);
    bool viewExists(const RelayRoom& r, int32_t viewId) const;
    void tickRoom(RelayRoom& r, double now);

    void markLobby(const std::string& lobby) { dirtyLobbies_[lobby] = true; }
    void flushLobbies();
    void refreshLobbies(double now);
    RoomList roomList(const std::string& lobby) const;

    RelayConfig config_;
    Log& log_;
    std::map<PeerId, std::unique_ptr<Peer>> peers_;
    // lobby key -> room name -> room
    std::map<std::string, std::map<std::string, std::unique_ptr<RelayRoom>>> lobbies_;
    std::map<std::string, bool> dirtyLobbies_;
    std::map<std::string, std::vector<uint8_t>> lastListSent_;  // per lobby, to skip unchanged refreshes
    double nextDirectoryRefreshMs_ = 0;
    std::vector<RelayOutput> out_;
    std::vector<uint8_t> encoded_, encodedTaken_;  // stream bundles, written once per recipient
    std::vector<std::pair<PeerId, std::string>> closed_;
    std::map<PeerId, double> awaitingHello_;    // peer -> when it connected
    std::map<std::string, size_t> lobbyPeers_;  // welcomed peers per lobby; a lobby with none is gone
};

}  // namespace sk
