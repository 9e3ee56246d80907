// Lookups and the lobby listing of one room.
#include "services/relay/RelayRoom.h"

#include "platform/net/PropertyRules.h"

namespace sk {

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
