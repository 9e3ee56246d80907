// Room creation options, the lobby's view of a room, and the current room as this client knows it.
#pragma once

#include <string>
#include <vector>

#include "platform/net/NetValue.h"

namespace sk {

struct RoomOptions {
    int maxPlayers = 8;  // 1..255
    bool isOpen = true;
    bool isVisible = true;
    PropertyTable customRoomProperties;
    // Keys of customRoomProperties shown in the lobby's room list, in order.
    std::vector<std::string> customRoomPropertiesForLobby;
    // A join secret checked by the relay; empty for an open room. Never shown in the lobby. A string
    // under the room property "Password" (kRoomPasswordKey) is taken as the password when this is empty,
    // and is never kept among the room's properties: the lobby shows RoomInfo::hasPassword instead.
    std::string password;
};

// One entry of the lobby's room list.
struct RoomInfo {
    std::string name;
    int playerCount = 0;
    int maxPlayers = 0;
    bool open = true;
    bool hasPassword = false;
    PropertyTable customProperties;  // the lobby-visible ones
};

struct NetRoom {
    std::string name;
    int playerCount = 0;
    int maxPlayers = 0;
    bool open = true;
    bool visible = true;
    PropertyTable customProperties;
    std::vector<std::string> propertiesListedInLobby;

    template <class T>
    bool get(const std::string& key, T& out) const {
        auto it = customProperties.find(key);
        return it != customProperties.end() && netValueAs(it->second, out);
    }
};

}  // namespace sk
