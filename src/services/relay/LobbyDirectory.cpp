// The in-memory lobby directory.
#include "services/relay/LobbyDirectory.h"

namespace sk {

// Holds, for each lobby, its rooms by name with the relay that claimed each one, and the online
// count reported by each relay. A room passes through two stages: claim reserves the name, and the
// first publish makes it count in list; publishing a name nobody claimed does nothing. Releasing a
// room undoes both at once, and a lobby's map goes with its last room.
bool InMemoryLobbyDirectory::claim(const std::string& lobby, const std::string& room,
                                   const std::string& relayId) {
    auto& rooms = rooms_[lobby];
    if (rooms.count(room)) return false;
    rooms[room].relayId = relayId;
    return true;
}

void InMemoryLobbyDirectory::release(const std::string& lobby, const std::string& room) {
    auto it = rooms_.find(lobby);
    if (it == rooms_.end()) return;
    it->second.erase(room);
    if (it->second.empty()) rooms_.erase(it);
}

void InMemoryLobbyDirectory::publish(const std::string& lobby, const RoomListing& listing, bool visible) {
    auto it = rooms_.find(lobby);
    if (it == rooms_.end()) return;
    auto e = it->second.find(listing.name);
    if (e == it->second.end()) return;  // only claimed names are listed
    e->second.listing = listing;
    e->second.visible = visible;
    e->second.published = true;
}

void InMemoryLobbyDirectory::setOnline(const std::string& lobby, const std::string& relayId,
                                       int32_t players) {
    // A count of zero removes the relay's entry instead of storing it, so a lobby without players
    // leaves nothing behind in online_.
    if (players == 0) {
        if (auto it = online_.find(lobby); it != online_.end()) {
            it->second.erase(relayId);
            if (it->second.empty()) online_.erase(it);
        }
        return;
    }
    online_[lobby][relayId] = players;
}

RoomList InMemoryLobbyDirectory::list(const std::string& lobby, size_t maxRooms) const {
    RoomList out;
    if (auto it = online_.find(lobby); it != online_.end())
        for (auto& [relay, n] : it->second)
            out.playersOnline += n;
    if (auto it = rooms_.find(lobby); it != rooms_.end()) {
        for (auto& [name, e] : it->second) {
            if (!e.published) continue;
            // Counted before the visibility and limit tests: with maxRooms 2, three visible rooms
            // and a hidden one, all published, give roomCount 4 and two listings.
            ++out.roomCount;
            out.playersInRooms += e.listing.playerCount;
            if (e.visible && out.rooms.size() < maxRooms) out.rooms.push_back(e.listing);
        }
    }
    return out;
}

std::string InMemoryLobbyDirectory::holder(const std::string& lobby, const std::string& room) {
    auto it = rooms_.find(lobby);
    if (it == rooms_.end()) return {};
    auto r = it->second.find(room);
    return r == it->second.end() ? std::string() : r->second.relayId;
}

}  // namespace sk
