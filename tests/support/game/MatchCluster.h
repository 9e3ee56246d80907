// A match on the test cluster: the game's content (the first map and the character templates), a room
// created by client 0 with the match's creation keys, and helpers that bring a client into the map.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/GameComponents.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "platform/core/SceneManager.h"
#include "support/game/ShippedContent.h"
#include "support/net/Cluster.h"

namespace sk::test {

inline constexpr const char* kMap = "Warehouse";
inline constexpr const char* kRoom = "Test match: TDM";
// A rough link: enough delay, jitter and loss that messages cross and some are sent again.
inline constexpr LinkConditions kRoughMatchLink{.delayMs = 60, .jitterMs = 25, .lossPercent = 10};

inline ClusterOptions matchClusterOptions(int clients, LinkConditions link = {}, float dt = 0.02f,
                                          std::function<void(Content&)> extraContent = {}) {
    ClusterOptions o;
    o.clients = clients;
    o.link = link;
    o.dt = dt;
    o.content = [extraContent](Content& c) {
        test::loadShippedContent(c);
        // The lobby scene the manager goes back to.
        c.addScene("Main", [](GameObject&) {});
        if (extraContent) extraContent(c);
    };
    return o;
}

inline RoomOptions matchRoom(const std::string& mode = "TDM", int minutes = 1, bool withMap = true) {
    RoomOptions o;
    if (withMap) o.customRoomProperties[MatchKeys::MapName] = std::string(kMap);
    o.customRoomProperties[MatchKeys::RoundDuration] = int32_t(minutes);
    o.customRoomProperties[MatchKeys::GameMode] = mode;
    o.customRoomProperties[MatchKeys::Password] = std::string();
    o.customRoomProperties[MatchKeys::Version] = int32_t(1);
    for (const char* k : MatchKeys::LobbyKeys)
        o.customRoomPropertiesForLobby.push_back(k);
    return o;
}

class MatchCluster {
public:
    // `dt`: every client's frame time.
    // `extraContent`: templates a test adds to the game's content.
    explicit MatchCluster(int clients, LinkConditions link = {}, float dt = 0.02f,
                          std::function<void(Content&)> extraContent = {})
        : cluster(matchClusterOptions(clients, link, dt, std::move(extraContent))), dt_(dt) {}

    // Client 0 creates the room, the others join; nobody has loaded the map yet.
    bool openRoom(const std::string& mode = "TDM", int minutes = 1) {
        if (!cluster.createRoom(0, kRoom, matchRoom(mode, minutes))) return false;
        for (int i = 1; i < cluster.size(); ++i)
            if (!cluster.joinRoom(i, kRoom)) return false;
        return true;
    }
    // Loads the map on client i, as the lobby does once it is in the room.
    RoomMultiplayerMenu& loadMap(int i) {
        cluster.world(i).scenes().loadScene(kMap);
        return menu(i);
    }
    // Room opened and the map loaded everywhere, in client order.
    bool startMatch(const std::string& mode = "TDM", int minutes = 1) {
        if (!openRoom(mode, minutes)) return false;
        for (int i = 0; i < cluster.size(); ++i)
            loadMap(i);
        return true;
    }
    RoomMultiplayerMenu& menu(int i) {
        RoomMultiplayerMenu* m = RoomMultiplayerMenu::instance.in(cluster.world(i)).get();
        EXPECT_NE(m, nullptr) << "client " << i << " has no match manager";
        return *m;
    }
    World& world(int i) { return cluster.world(i); }
    NetworkClient& net(int i) { return cluster.net(i); }
    void seconds(double s) { cluster.step(static_cast<int>(s / dt_ + 0.5)); }
    // Everyone in the map for half a second; then client i joins team teams[i] (-1 stays a spectator) and
    // `settle` seconds pass for the choices to travel.
    void joinTeams(const std::vector<int>& teams, double settle) {
        seconds(0.5);
        for (int i = 0; i < static_cast<int>(teams.size()); ++i)
            if (teams[i] >= 0) menu(i).JoinTeam(teams[i]);
        seconds(settle);
    }

    Cluster cluster;

private:
    float dt_;
};

}  // namespace sk::test
