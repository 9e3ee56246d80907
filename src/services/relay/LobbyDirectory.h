// The lobby directory: which rooms exist in each lobby and how many players are online there. One
// relay keeps it in memory; several relays share one (a Redis-backed directory) behind the same calls.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/net/Messages.h"

namespace sk {

class LobbyDirectory {
public:
    virtual ~LobbyDirectory() = default;
    // Reserves a room name in a lobby for one relay; false when any relay holds it already.
    virtual bool claim(const std::string& lobby, const std::string& room, const std::string& relayId) = 0;
    virtual void release(const std::string& lobby, const std::string& room) = 0;
    // The room's current listing (hidden rooms are counted but not listed).
    virtual void publish(const std::string& lobby, const RoomListing& listing, bool visible) = 0;
    // This relay's count of connected players in a lobby.
    virtual void setOnline(const std::string& lobby, const std::string& relayId, int32_t players) = 0;
    // Every relay's rooms and counts for a lobby, rooms by name, at most `maxRooms` listed.
    virtual RoomList list(const std::string& lobby, size_t maxRooms) const = 0;
    // The relay holding a room ("" when none does). In a directory shared by several relays a relay's
    // id is the address its clients reach it at, so a join for a room held elsewhere is sent there.
    virtual std::string holder(const std::string& lobby, const std::string& room) = 0;
    // Called from the relay's loop every round (a directory with a thread of its own logs from here).
    virtual void poll() {}
};

// The directory of a single relay process.
class InMemoryLobbyDirectory final : public LobbyDirectory {
public:
    bool claim(const std::string& lobby, const std::string& room, const std::string& relayId) override;
    void release(const std::string& lobby, const std::string& room) override;
    void publish(const std::string& lobby, const RoomListing& listing, bool visible) override;
    void setOnline(const std::string& lobby, const std::string& relayId, int32_t players) override;
    RoomList list(const std::string& lobby, size_t maxRooms) const override;
    std::string holder(const std::string& lobby, const std::string& room) override;

private:
    struct Entry {
        std::string relayId;
        RoomListing listing;
        bool visible = true;
        bool published = false;
    };
    std::map<std::string, std::map<std::string, Entry>> rooms_;
    std::map<std::string, std::map<std::string, int32_t>> online_;
};

}  // namespace sk
