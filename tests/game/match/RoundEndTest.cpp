// The round end and the restart on the cluster, with the shipped map and character templates: one
// result, sound and push per client per round, one verdict per room, a clean new round.
#include <gtest/gtest.h>

#include <stdexcept>

#include "game/player/PlayerDamage.h"
#include "game/player/RagdollController.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/vehicles/VehicleDetector.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/GameObject.h"
#include "platform/net/INetworkCallbacks.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RpcReceiver.h"
#include "services/relay/Relay.h"
#include "services/relay/RelayRoom.h"
#include "support/game/MatchCluster.h"

namespace sk::test {
namespace {

float roomRefTime(NetworkClient& net) {
    float t = -1;
    if (net.room()) net.room()->get(MatchKeys::RefTime, t);
    return t;
}

int sounds(MatchCluster& m, int i, const char* clip) {
    return static_cast<int>(m.world(i).system<AudioSystem>().countPlayed(clip));
}

int characters(MatchCluster& m, int i) {
    return static_cast<int>(m.world(i).findGameObjectsWithTag("Player").size());
}

// Steps until every client has restarted (or the time is up).
bool untilRestarted(MatchCluster& m, int restarts, double maxSeconds) {
    return m.cluster.stepUntil(
        [&] {
            for (int i = 0; i < m.cluster.size(); ++i)
                if (m.net(i).inRoom() && m.menu(i).restartCount < restarts) return false;
            return true;
        },
        maxSeconds);
}

// What one client hears of another's restart, in the order it arrives.
class RestartWatcher : public Component, public INetworkCallbacks {
public:
    int actor = 0;
    bool armed = false;
    std::vector<std::string> heard;
    Ref<GameObject> copy;
    bool seen = false;
    void OnPlayerPropertiesChanged(const NetPlayer& p, const PropertyTable& changed) override {
        if (!armed || p.actorNumber != actor) return;
        for (const char* key : {MatchKeys::Kills, MatchKeys::Deaths})
            if (auto it = changed.find(key);
                it != changed.end() && sameValue(it->second, NetValue{int32_t(0)}))
                heard.push_back(std::string(key) + "=0");
    }
    void OnRoomPropertiesChanged(const PropertyTable& changed) override {
        if (armed && changed.count(MatchKeys::RefTime))
            heard.push_back(changed.count(MatchKeys::Team1Score) && changed.count(MatchKeys::Team2Score)
                                ? "RefTime and scores"
                                : "RefTime alone");
    }
    void Update() override {
        if (!armed) return;
        GameObject* now = nullptr;
        for (GameObject* o : world().findGameObjectsWithTag("Remote"))
            if (auto* v = o->GetComponent<NetworkView>(); v && v->ownerActorNr() == actor && !o->destroying())
                now = o;
        if (seen && copy && !now) heard.push_back("character gone");
        if (seen && now && now != copy.get()) heard.push_back("new character");
        copy = now;
        seen = true;
    }
};

TEST(RoundEnd, TeamRoundEndsOnceAndRestartsTheSameOnEveryClient) {
    MatchCluster m(3, kRoughMatchLink);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.joinTeams({0, 0, 1}, 0.5);
    // 2 to 1 for the soldiers; the soldier on client 1 scored nothing himself.
    m.menu(0).RaiseTeamScore("Soldier");
    m.menu(0).RaiseTeamScore("Soldier");
    m.menu(2).RaiseTeamScore("Zombie");
    // Client 2 has the most kills: the leader text names him at the round end, though in team mode it
    // is not refreshed while the players are in play.
    m.net(2).SetPlayerProperties({{MatchKeys::Kills, int32_t(3)}});
    const float firstRound = m.menu(0).referenceTime;
    for (int i = 0; i < 3; ++i)
        m.menu(i).pushProgress = [](RoomMultiplayerMenu& menu) { ASSERT_TRUE(menu.roundEnded); };

    auto* watcher = m.world(2).findWithTag("Network")->AddComponent<RestartWatcher>();
    watcher->actor = m.net(0).localActor();
    ASSERT_TRUE(m.cluster.stepUntil([&] { return m.menu(2).roundEnded && m.menu(0).roundEnded; }, 62));
    watcher->armed = true;
    m.seconds(kRoughMatchLink.delayMs / 1000 * 4 + RoomMultiplayerMenu::kVerdictWait);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.menu(i).curScreen, 4);
        EXPECT_TRUE(m.menu(i).verdict().fromRoom);
        EXPECT_EQ(m.menu(i).verdict().team1Score, 2);
        EXPECT_EQ(m.menu(i).verdict().team2Score, 1);
        EXPECT_EQ(m.menu(i).progressPushCount, 1);
        EXPECT_EQ(characters(m, i), 1) << "the characters stay in play while the result is shown";
        EXPECT_EQ(m.menu(i).leaderText, m.net(2).nickName());
    }
    EXPECT_EQ(m.menu(0).winText, "Your Team Won!");
    EXPECT_EQ(m.menu(1).winText, "Your Team Won!");
    EXPECT_EQ(m.menu(2).winText, "Your Team Lost");
    for (int i : {0, 1}) {
        EXPECT_EQ(sounds(m, i, "roundWin"), 1) << i;
        EXPECT_EQ(sounds(m, i, "roundLose"), 0) << i;
    }
    EXPECT_EQ(sounds(m, 2, "roundWin"), 0);
    EXPECT_EQ(sounds(m, 2, "roundLose"), 1);
    const auto& played = m.world(0).system<AudioSystem>().played();
    for (const PlayedSound& s : played)
        if (s.clip == "roundWin") {
            EXPECT_FLOAT_EQ(s.volume, 1) << "the result sound plays at full volume";
        }

    ASSERT_TRUE(untilRestarted(m, 1, 12));
    m.seconds(1);
    const float secondRound = roomRefTime(m.net(0));
    // The master's restart as the third client hears it: its counters, the new round in one change,
    // then its character replaced.
    const std::vector<std::string> order{"Kills=0", "Deaths=0", "RefTime and scores", "character gone",
                                         "new character"};
    EXPECT_EQ(watcher->heard, order);
    EXPECT_GT(secondRound, firstRound + 60);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        RoomMultiplayerMenu& menu = m.menu(i);
        EXPECT_FALSE(menu.roundEnded);
        EXPECT_EQ(menu.roundEndCount, 1);
        EXPECT_EQ(menu.progressPushCount, 1);
        EXPECT_EQ(menu.team1Score, 0);
        EXPECT_EQ(menu.team2Score, 0);
        EXPECT_FLOAT_EQ(menu.referenceTime, secondRound);
        EXPECT_FLOAT_EQ(roomRefTime(m.net(i)), secondRound);
        EXPECT_GT(menu.currentRoundTime, 55);
        EXPECT_EQ(menu.curScreen, -1) << "back in the play view";
        EXPECT_EQ(characters(m, i), 1);
        EXPECT_EQ(m.world(i).findGameObjectsWithTag("Remote").size(), 2u);
        int32_t kills = -1;
        EXPECT_TRUE(m.net(i).localPlayer().get(MatchKeys::Kills, kills));
        EXPECT_EQ(kills, 0);
    }
    std::string team;
    m.net(2).localPlayer().get(MatchKeys::TeamName, team);
    EXPECT_EQ(team, "Zombie") << "the restart keeps the teams";
    EXPECT_EQ(m.world(0).log().count("no verdict from the master"), 0u);

    // The second round ends and restarts the same way: one more of everything, nothing twice.
    ASSERT_TRUE(untilRestarted(m, 2, 75));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.menu(i).roundEndCount, 2) << i;
        EXPECT_EQ(m.menu(i).progressPushCount, 2) << i;
        EXPECT_EQ(m.menu(i).winText, "Draw!") << i;
        EXPECT_EQ(sounds(m, i, "roundWin") + sounds(m, i, "roundLose"), 1) << "no sound for a draw";
        EXPECT_EQ(characters(m, i), 1) << i;
    }
}

TEST(RoundEnd, EveryClientShowsTheMastersVerdictEvenWhenAScoreArrivesLate) {
    MatchCluster m(3, LinkConditions{.delayMs = 40, .jitterMs = 10});
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.joinTeams({0, 1, 0}, 0.5);
    // Client 2 runs late: its round end comes half a second after everyone else's, by which time a
    // kill that landed right at the master's round end has reached it.
    m.menu(0).onRoundEnd = [&](RoomMultiplayerMenu&) { m.menu(1).RaiseTeamScore("Zombie"); };
    ASSERT_TRUE(m.cluster.stepUntil([&] { return m.menu(0).currentRoundTime < 0.3f; }, 62));
    m.menu(2).delayAction = true;
    ASSERT_TRUE(m.cluster.stepUntil([&] { return m.menu(0).roundEnded; }, 2));
    ASSERT_TRUE(m.cluster.stepUntil([&] { return m.menu(2).team2Score == 1; }, 2));
    m.menu(2).delayAction = false;
    m.seconds(1.5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.menu(i).winText, "Draw!") << i;
        EXPECT_EQ(sounds(m, i, "roundWin") + sounds(m, i, "roundLose"), 0) << i;
        EXPECT_EQ(m.menu(i).team2Score, 1) << "the late kill still counts until the restart";
    }
}

TEST(RoundEnd, AFailingStepStillGivesOneResultOneSoundOnePush) {
    MatchCluster m(2, kRoughMatchLink);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.joinTeams({0, 1}, 0.5);
    m.menu(1).RaiseTeamScore("Zombie");
    int pushes = 0;
    for (int i = 0; i < 2; ++i) {
        m.menu(i).onRoundEnd = [](RoomMultiplayerMenu&) { throw std::runtime_error("hook broke"); };
        m.menu(i).pushProgress = [&pushes](RoomMultiplayerMenu&) {
            ++pushes;
            throw std::runtime_error("no account service");
        };
    }
    ASSERT_TRUE(untilRestarted(m, 1, 75));
    EXPECT_EQ(pushes, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(m.menu(i).roundEndCount, 1) << i;
        EXPECT_EQ(m.menu(i).progressPushCount, 1) << i;
        EXPECT_TRUE(m.world(i).log().contains("no account service")) << i;
        EXPECT_EQ(characters(m, i), 1) << i;
    }
    EXPECT_EQ(sounds(m, 0, "roundLose"), 1);
    EXPECT_EQ(sounds(m, 1, "roundWin"), 1);
}

TEST(RoundEnd, APointOfTheOldRoundNeverLandsInTheNewOne) {
    MatchCluster m(2, LinkConditions{.delayMs = 80});
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.joinTeams({0, 1}, 0.5);
    m.menu(1).RaiseTeamScore("Soldier");
    ASSERT_TRUE(m.cluster.stepUntil([&] { return m.menu(0).roundEnded; }, 62));
    const float firstRound = roomRefTime(m.net(1));
    // The relay takes the master's reset; client 1 does not know yet, and a kill now is a point of the
    // old round.
    auto relayRound = [&] {
        float t = -1;
        const RelayRoom* room = m.cluster.relay().relay().findRoom(Relay::lobbyKey("eu", "1.0"), kRoom);
        if (auto it = room ? room->properties.find(MatchKeys::RefTime) : PropertyTable::const_iterator{};
            room && it != room->properties.end())
            netValueAs(it->second, t);
        return t;
    };
    ASSERT_TRUE(m.cluster.stepUntil([&] { return relayRound() != firstRound; }, 12));
    ASSERT_EQ(m.menu(1).team1Score, 1);
    ASSERT_FLOAT_EQ(roomRefTime(m.net(1)), firstRound) << "the reset has not reached client 1 yet";
    m.menu(1).RaiseTeamScore("Soldier");
    ASSERT_TRUE(untilRestarted(m, 1, 5));
    m.seconds(2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(roomRefTime(m.net(i)), firstRound) << i;
        EXPECT_EQ(m.menu(i).team1Score, 0) << i << ": the new round starts 0-0";
        EXPECT_EQ(m.menu(i).team2Score, 0) << i;
    }
    EXPECT_EQ(m.menu(1).scoreCounter().owed(MatchKeys::Team1Score), 0) << "dropped, not kept for later";
}

TEST(RoundEnd, ACountdownRunningAtTheRestartEndsThere) {
    // A death 2 s before the end (its countdown ends while the result shows), and a team swap 3 s before
    // the restart (once the round is over nobody dies, but a swap starts the same countdown, still
    // running when the restart spawns): either way one character, spawned once by the restart.
    struct Case {
        double atAfterEnd;
        bool swap;
        int spawns;  // after the death or swap: the countdown's (if it ended first) and the restart's
    };
    for (const Case c : {Case{-2.0, false, 2}, Case{7.0, true, 1}}) {
        SCOPED_TRACE(c.atAfterEnd);
        MatchCluster m(3, kRoughMatchLink);
        ASSERT_TRUE(m.startMatch("TDM", 1));
        m.joinTeams({0, 1, 0}, 0.5);
        const double endsAt = 60 + 0.3;
        m.seconds(endsAt + c.atAfterEnd - 1);
        ASSERT_TRUE(m.menu(1).Player);
        ASSERT_EQ(m.menu(1).roundEnded, c.atAfterEnd > 0);
        if (c.swap) {
            World::Scope scope(m.world(1));
            m.menu(1).SwapToOtherTeam();
        } else {
            auto* damage = m.menu(1).Player->GetComponent<PlayerDamage>();
            ASSERT_NE(damage, nullptr);
            World::Scope scope(m.world(1));
            damage->TotalDamage(500, m.net(0).localPlayer());
        }
        m.seconds(0.5);
        ASSERT_FALSE(m.menu(1).Player) << "the character is gone and the countdown runs";
        int spawns = 0;
        GameObject* last = m.menu(1).Player.get();
        ASSERT_TRUE(m.cluster.stepUntil(
            [&] {
                GameObject* now = m.menu(1).Player.get();
                if (now && now != last) ++spawns;
                last = now;
                // Well past the restart and past where the countdown would have ended.
                return m.menu(1).restartCount == 1 && m.menu(1).currentRoundTime < 52;
            },
            30));
        EXPECT_EQ(characters(m, 1), 1);
        EXPECT_EQ(m.world(0).findGameObjectsWithTag("Remote").size(), 2u) << "the others see one copy";
        EXPECT_EQ(spawns, c.spawns);
        EXPECT_TRUE(m.world(1).findObjectsOfType<RagdollController>().empty() ||
                    !m.world(1).findObjectsOfType<RagdollController>().front()->gui);
    }
}

TEST(RoundEnd, MasterLeavingDuringTheWaitIsReplacedAndTheRoundStartsOnce) {
    MatchCluster m(3, kRoughMatchLink);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.joinTeams({0, 1, 0}, 0.5);
    m.menu(1).RaiseTeamScore("Zombie");
    ASSERT_TRUE(m.cluster.stepUntil([&] { return m.menu(0).roundEnded; }, 62));
    const float firstRound = roomRefTime(m.net(1));
    m.seconds(9.9);
    m.menu(0).LeaveRoom();
    ASSERT_TRUE(
        m.cluster.stepUntil([&] { return m.menu(1).restartCount == 1 && m.menu(2).restartCount == 1; }, 10));
    m.seconds(1);
    const float secondRound = roomRefTime(m.net(1));
    EXPECT_NE(secondRound, firstRound);
    for (int i : {1, 2}) {
        EXPECT_FLOAT_EQ(m.menu(i).referenceTime, secondRound) << i;
        EXPECT_EQ(m.menu(i).team1Score, 0) << i;
        EXPECT_EQ(m.menu(i).team2Score, 0) << i;
        EXPECT_EQ(characters(m, i), 1) << i;
        EXPECT_EQ(m.world(i).findGameObjectsWithTag("Remote").size(), 1u) << i;
    }
    // The relay applied one reset: the later one (if any) was refused on the old round's clock.
    EXPECT_EQ(m.menu(1).restartCount + m.menu(2).restartCount, 2);
    m.seconds(5);
    EXPECT_FLOAT_EQ(roomRefTime(m.net(2)), secondRound) << "nobody resets the new round again";
}

TEST(RoundEnd, DeathMatchWinnerIsAPlayerNotANickname) {
    MatchCluster m(3, kRoughMatchLink);
    // Clients 1 and 2 share a nickname; client 0 watches as a spectator with the most kills of all.
    m.net(1).setNickName("Twin");
    m.net(2).setNickName("Twin");
    ASSERT_TRUE(m.startMatch("DM", 1));
    m.joinTeams({-1, 0, 0}, 0.5);
    m.net(0).SetPlayerProperties({{MatchKeys::Kills, int32_t(9)}});
    m.net(1).SetPlayerProperties({{MatchKeys::Kills, int32_t(2)}});
    m.net(2).SetPlayerProperties({{MatchKeys::Kills, int32_t(3)}});
    m.seconds(1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.menu(i).leadingActor, m.net(2).localPlayer().actorNumber)
            << i << ": spectators never lead";
    ASSERT_TRUE(m.cluster.stepUntil(
        [&] {
            return m.menu(0).progressPushCount && m.menu(1).progressPushCount && m.menu(2).progressPushCount;
        },
        62));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.menu(i).winText, "Twin won!") << i;
    EXPECT_EQ(sounds(m, 2, "roundWin"), 1);
    EXPECT_EQ(sounds(m, 1, "roundWin"), 0) << "same nickname, other player";
    EXPECT_EQ(sounds(m, 1, "roundLose"), 1);
    EXPECT_EQ(sounds(m, 0, "roundWin") + sounds(m, 0, "roundLose"), 0)
        << "a spectator neither wins nor loses";

    // A tie resolves by actor number, the same way everywhere.
    ASSERT_TRUE(untilRestarted(m, 1, 12));
    m.net(1).SetPlayerProperties({{MatchKeys::Kills, int32_t(4)}});
    m.net(2).SetPlayerProperties({{MatchKeys::Kills, int32_t(4)}});
    m.seconds(1);
    const int first = std::min(m.net(1).localPlayer().actorNumber, m.net(2).localPlayer().actorNumber);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.menu(i).leadingActor, first) << i;
    // The spectator is not spawned by the restart and is back on the team choice.
    EXPECT_FALSE(m.menu(0).Player);
    EXPECT_EQ(m.menu(0).curScreen, 1);
}

// What a destroyed vehicle does to whoever still sits in it: the occupant dies with it.
struct WreckOnDamage : Component, RpcReceiver {
    SK_COMPONENT(WreckOnDamage)
    void Awake() override { rpc("GetVehicleDamage", &WreckOnDamage::GetVehicleDamage); }
    void GetVehicleDamage(float damage) {
        auto* health = GetComponent<VehicleDamage>();
        health->Health -= damage;
        if (health->Health > 0) return;
        ++wrecked;
        VehicleDetector* detector = VehicleDetector::instance.in(world()).get();
        RoomMultiplayerMenu* menu = RoomMultiplayerMenu::instance.in(world()).get();
        if (detector && detector->CurrentVehicle.get() == gameObject() && menu && menu->Player)
            menu->Player->GetComponent<PlayerDamage>()->TotalDamage(1000);
    }
    int wrecked = 0;
};

TEST(RoundEnd, TheRestartTakesThePlayerOutOfHisVehicleBeforeRemovingIt) {
    MatchCluster m(3, kRoughMatchLink, 0.02f, [](Content& c) {
        c.addTemplate("TestJeep", [](GameObject& root) {
            root.AddComponent<NetworkView>();
            root.AddComponent<VehicleDamage>()->Health = 300;
            root.AddComponent<WreckOnDamage>();
        });
    });
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.joinTeams({0, 1, 0}, 0.5);
    // The master and client 1 each sit in a jeep; a third jeep stands empty.
    std::vector<GameObject*> jeeps;
    for (int k = 0; k < 3; ++k) {
        World::Scope scope(m.world(0));
        jeeps.push_back(
            m.net(0).InstantiateRoomObject("TestJeep", Vector3{float(k) * 5, 0, 10}, Quaternion{}, 0));
        ASSERT_NE(jeeps.back(), nullptr);
    }
    m.seconds(1);
    ASSERT_EQ(m.world(1).findObjectsOfType<VehicleDamage>().size(), 3u);
    for (int i : {0, 1}) {
        GameObject* mine = i == 0 ? jeeps[0] : m.world(1).findObjectsOfType<VehicleDamage>()[1]->gameObject();
        World::Scope scope(m.world(i));
        auto* detector = m.menu(i).Player->AddComponent<VehicleDetector>();
        detector->CurrentVehicle = mine;
    }
    ASSERT_TRUE(untilRestarted(m, 1, 75));
    m.seconds(2);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(m.world(i).findObjectsOfType<VehicleDamage>().empty())
            << "the master removed every vehicle";
        EXPECT_TRUE(m.world(i).findObjectsOfType<RagdollController>().empty()) << "nobody died";
        EXPECT_EQ(characters(m, i), 1);
        int32_t deaths = -1;
        m.net(i).localPlayer().get(MatchKeys::Deaths, deaths);
        EXPECT_EQ(deaths, 0);
    }
    for (int i : {0, 1})
        EXPECT_FALSE(m.world(i).log().contains("AddKillNotification")) << i;
}

}  // namespace
}  // namespace sk::test
