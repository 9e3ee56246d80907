// The manager's traffic: "Ping" publication, safe team-score raises, leaving and losing the room.
#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/net/INetworkCallbacks.h"
#include "support/game/MatchCluster.h"

namespace sk::test {
namespace {

// Records when another player's "Ping" arrives.
class PingWatcher : public Component, public INetworkCallbacks {
public:
    int actor = 0;
    std::vector<double> arrivals;
    void OnPlayerPropertiesChanged(const NetPlayer& p, const PropertyTable& changed) override {
        if (p.actorNumber == actor && changed.count(MatchKeys::Ping)) arrivals.push_back(time().time);
    }
};

int arrivalsBetween(const std::vector<double>& times, double from, double to) {
    int n = 0;
    for (double t : times)
        n += t >= from && t < to;
    return n;
}

TEST(MatchNetwork, PingEveryFiveSecondsAndNoBurstAfterAStall) {
    MatchCluster m(2);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    auto* watcher = m.world(1).createObject("Watcher")->AddComponent<PingWatcher>();
    watcher->actor = m.net(0).localActor();
    m.seconds(16);
    // One publication as the map starts, then one at every multiple of 5 s of game time.
    ASSERT_EQ(watcher->arrivals.size(), 4u);
    for (size_t i = 2; i < watcher->arrivals.size(); ++i)
        EXPECT_NEAR(watcher->arrivals[i] - watcher->arrivals[i - 1], 5, 0.05);
    int32_t ping = -1;
    EXPECT_TRUE(m.net(1).findPlayer(watcher->actor)->get(MatchKeys::Ping, ping));
    EXPECT_GE(ping, 0);

    // The manager misses 12 s of frames (its object switched off); the clock goes on meanwhile.
    GameObject* network = m.menu(0).gameObject();
    network->SetActive(false);
    m.seconds(12);
    const size_t before = watcher->arrivals.size();
    EXPECT_EQ(before, 4u) << "nothing is published while the manager is off";
    network->SetActive(true);
    const double back = m.world(1).time().time;
    m.seconds(11);
    // One publication on return, not one for every 5 s missed; then every 5 s again.
    EXPECT_EQ(arrivalsBetween(watcher->arrivals, back, back + 1), 1);
    EXPECT_EQ(arrivalsBetween(watcher->arrivals, back, back + 11), 3);
    ASSERT_EQ(watcher->arrivals.size(), before + 3);
    EXPECT_NEAR(watcher->arrivals[before + 1] - watcher->arrivals[before], 5, 0.05);
}

TEST(MatchNetwork, SimultaneousKillsRaiseTheTeamScoreByEveryKill) {
    MatchCluster m(3, LinkConditions{.delayMs = 30, .jitterMs = 20});
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.seconds(0.5);
    // Every client scores three kills for team 1 and one for team 2 in the same frame.
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k)
            m.menu(i).RaiseTeamScore("Soldier");
        m.menu(i).RaiseTeamScore("Zombie");
    }
    m.seconds(0.02);
    for (int i = 0; i < 3; ++i)
        m.menu(i).RaiseTeamScore("Soldier");
    ASSERT_TRUE(m.cluster.stepUntil(
        [&] {
            for (int i = 0; i < 3; ++i)
                if (m.menu(i).team1Score != 12 || m.menu(i).team2Score != 3) return false;
            return true;
        },
        10));
    m.seconds(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.menu(i).team1Score, 12) << i;
        EXPECT_EQ(m.menu(i).team2Score, 3) << i;
        EXPECT_EQ(m.menu(i).scoreCounter().owed(MatchKeys::Team1Score), 0) << i;
    }
    EXPECT_TRUE(m.world(1).log().contains("compare-and-set failed")) << "the race really happened";
    // A name that is not a team scores nothing.
    m.menu(0).RaiseTeamScore("Spectators");
    m.seconds(0.5);
    EXPECT_EQ(m.menu(1).team1Score, 12);
    EXPECT_EQ(m.menu(1).team2Score, 3);
}

TEST(MatchNetwork, LeavingTheRoomGoesBackToTheLobby) {
    MatchCluster m(2);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.seconds(0.5);
    RoomMultiplayerMenu& menu = m.menu(0);
    menu.JoinTeam(0);
    menu.LeaveRoom();
    m.seconds(0.1);
    EXPECT_FALSE(m.net(0).isMessageQueueRunning) << "delivery waits for the lobby";
    ASSERT_TRUE(menu.roomCamera);
    EXPECT_TRUE(menu.roomCamera->activeSelf());
    EXPECT_FALSE(menu.isPaused);
    EXPECT_EQ(m.world(0).scenes().activeSceneName(), kMap);
    ASSERT_TRUE(m.cluster.stepUntil([&] { return m.world(0).scenes().activeSceneName() == "Main"; }, 3));
    EXPECT_EQ(RoomMultiplayerMenu::instance.in(m.world(0)).get(), nullptr);
    EXPECT_EQ(m.world(0).findWithTag("Network"), nullptr);
    // The other client is untouched and sees the player gone.
    EXPECT_EQ(m.world(1).scenes().activeSceneName(), kMap);
    EXPECT_EQ(m.net(1).playerList().size(), 1u);
}

TEST(MatchNetwork, LosingTheConnectionGoesBackToTheLobbyOnce) {
    MatchCluster m(2);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.seconds(0.5);
    int loads = 0;
    m.world(1).scenes().onSceneLoaded([&](const std::string& name) { loads += name == "Main"; });
    m.net(1).Disconnect();
    ASSERT_TRUE(m.cluster.stepUntil([&] { return m.world(1).scenes().activeSceneName() == "Main"; }, 3));
    m.seconds(2);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(m.world(1).log().contains("Disconnected from the networking service"));
}

TEST(MatchNetwork, SceneWithoutRoomOrSpawnPointsCreatesNoCharacter) {
    // A map loaded outside of a room: the manager says so, and spawning creates nothing.
    MatchCluster m(1);
    RoomMultiplayerMenu& menu = m.loadMap(0);
    m.seconds(1);
    EXPECT_TRUE(m.world(0).log().contains("outside of a room"));
    EXPECT_FALSE(menu.hasReferenceTime());
    menu.team_1.spawnPoints.clear();
    menu.allSpawnPoints.clear();
    menu.SpawnPlayer("Soldier");
    EXPECT_FALSE(menu.Player);
    EXPECT_TRUE(m.world(0).log().contains("no spawn point for this team"));
}

}  // namespace
}  // namespace sk::test
