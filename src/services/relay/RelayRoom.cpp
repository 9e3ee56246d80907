// Lookups and the lobby listing of one room.
#include "services/relay/RelayRoom.h"

#include <utility>

#include "platform/net/PropertyRules.h"

namespace sk {

// Keeps the room's waiting stream entries, finds players by a plain search and builds the room's
// lobby entry. The first pendingCount slots of pendingStream are live, with at most one per view
// id; those behind them are spares to be used again. A newly claimed slot has only its view id
// set, so the caller must fill in the rest.
RelayRoom::PendingStream& RelayRoom::pendingSlot(int32_t viewId) {
    for (size_t i = 0; i < pendingCount; ++i)
        if (pendingStream[i].viewId == viewId) return pendingStream[i];
    if (pendingCount == pendingStream.size()) pendingStream.emplace_back();
    PendingStream& slot = pendingStream[pendingCount++];
    slot.viewId = viewId;
    return slot;
}

void RelayRoom::dropPending(int32_t viewId) {
    for (size_t i = 0; i < pendingCount; ++i)
        if (pendingStream[i].viewId == viewId) {
            // The last live slot fills the gap, so the order of entries is not kept.
            std::swap(pendingStream[i], pendingStream[--pendingCount]);
            return;
        }
}

void RelayRoom::dropPendingOf(int32_t actor) {
    // After a swap i stays put, because that position now holds an entry not yet checked.
    for (size_t i = 0; i < pendingCount;)
        if (pendingStream[i].actor == actor)
            std::swap(pendingStream[i], pendingStream[--pendingCount]);
        else
            ++i;
}

RelayPlayer* RelayRoom::player(int32_t actor) {
    for (auto& p : players)
        if (p.actor == actor) return &p;
    return nullptr;
}

const RelayPlayer* RelayRoom::player(int32_t actor) const {
    for (auto& p : players)
        if (p.actor == actor) return &p;
    return nullptr;
}

RoomListing RelayRoom::listing() const {
    RoomListing l;
    l.name = name;
    l.playerCount = static_cast<int32_t>(players.size());
    l.maxPlayers = maxPlayers;
    l.open = open;
    l.hasPassword = secret.required();
    l.properties = lobbyProperties(properties, lobbyKeys);
    return l;
}

}  // namespace sk
