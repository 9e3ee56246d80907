// The relay's state of one room: players in join order, properties, networked objects, buffered calls
// and this tick's stream data.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/net/Messages.h"
#include "platform/net/Transport.h"
#include "services/relay/RoomSecret.h"

namespace sk {

struct RelayPlayer {
    PeerId peer = 0;
    int32_t actor = 0;
    std::string nickname;
    PropertyTable properties;
};

struct RelayObject {
    Instantiate creation;
    int32_t creator = 0;  // 0: the room
    int32_t owner = 0;    // 0: the room, driven by the master client
    int32_t epoch = 0;
    double createdAtMs = 0;
};

struct BufferedCall {
    RpcDelivered call;
    bool includeSender = true;  // AllBuffered, as opposed to OthersBuffered
};

struct RelayRoom {
    std::string lobby;
    std::string name;
    int32_t maxPlayers = 1;
    bool open = true;
    bool visible = true;
    PropertyTable properties;
    std::vector<std::string> lobbyKeys;
    RoomSecret secret;
    std::vector<RelayPlayer> players;  // in join order: the first is the longest present
    int32_t nextActor = 1;
    int32_t master = 0;
    int32_t masterTerm = 0;
    std::map<int32_t, RelayObject> objects;
    std::deque<BufferedCall> buffered;
    // Latest state per object since the last tick, with the actor who sent it, already encoded as a
    // bundle entry. Slots are reused from tick to tick (only the first `pendingCount` are live), so the
    // bytes keep their capacity and a tick allocates nothing.
    struct PendingStream {
        int32_t viewId = 0;
        int32_t actor = 0;
        std::vector<uint8_t> bytes;
    };
    std::vector<PendingStream> pendingStream;
    size_t pendingCount = 0;
    // The live slot for the object, a fresh one when it has none this tick.
    PendingStream& pendingSlot(int32_t viewId);
    void dropPending(int32_t viewId);
    void dropPendingOf(int32_t actor);
    // When the room's next stream tick is due; rooms tick at their own phase of the interval, so that
    // a relay with many rooms does not send every room's bundles at the same moment.
    double nextTickMs = 0;

    RelayPlayer* player(int32_t actor);
    const RelayPlayer* player(int32_t actor) const;
    // Who may drive an object now: its owner, or the master client for room-owned ones.
    int32_t controller(const RelayObject& o) const { return o.owner != 0 ? o.owner : master; }
    RoomListing listing() const;
};

}  // namespace sk
