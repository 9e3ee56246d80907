// Team choice under the balance rule, spawning at the team's points, swaps and the leader.
#include <gtest/gtest.h>

#include <set>

#include "game/match/EnableHelper.h"
#include "game/player/FPScontroller.h"
#include "platform/core/GameObject.h"
#include "platform/gui/Display.h"
#include "platform/net/NetworkView.h"
#include "platform/store/PlayerPrefs.h"
#include "support/game/MatchCluster.h"

namespace sk::test {
namespace {

// Reads an actor's team as the given client sees it, so a test can check that a choice made on one
// client reached another. An actor this client does not know gives an empty string, so the
// comparison fails instead of a null pointer being read.
std::string teamOf(NetworkClient& net, int actor) {
    std::string team;
    if (const NetPlayer* p = net.findPlayer(actor)) p->get(MatchKeys::TeamName, team);
    return team;
}

// Matches by position, within 0.01 units, since a spawned character keeps no link to the point it
// came from. Empty entries in the list are skipped.
bool isSpawnPointOf(const AllTeams& team, const Vector3& p) {
    for (auto& t : team.spawnPoints)
        if (t && Vec3::Distance(t->position(), p) < 0.01f) return true;
    return false;
}

TEST(TeamChoice, StartsAsASpectatorWithZeroCountersAndTheTeamScreen) {
    MatchCluster m(2);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    // The half second lets the joiner's properties reach client 0, whose copy is read further
    // down.
    m.seconds(0.5);
    RoomMultiplayerMenu& menu = m.menu(1);
    EXPECT_TRUE(menu.isPaused);
    EXPECT_EQ(menu.curScreen, 1);
    EXPECT_EQ(menu.gameMode, "TDM");
    EXPECT_EQ(menu.roundDuration, 1);
    EXPECT_EQ(menu.team_1.teamName, "Soldier");
    EXPECT_EQ(menu.team_2.teamName, "Zombie");
    EXPECT_GE(menu.team_1.spawnPoints.size(), 4u);
    EXPECT_GE(menu.team_2.spawnPoints.size(), 4u);
    // The joint list must hold exactly the points of both teams, since a death match can draw from
    // either side.
    EXPECT_EQ(menu.allSpawnPoints.size(), menu.team_1.spawnPoints.size() + menu.team_2.spawnPoints.size());
    ASSERT_TRUE(menu.enableHelper);
    EXPECT_FALSE(menu.enableHelper->activeSelf()) << "controls are off behind the team screen";
    // Master's view of the joiner's properties.
    const NetPlayer* p = m.net(0).findPlayer(m.net(1).localActor());
    ASSERT_NE(p, nullptr);
    std::string team;
    // Starting from -1 keeps a read that writes nothing from passing as a genuine zero.
    int32_t kills = -1, deaths = -1;
    EXPECT_TRUE(p->get(MatchKeys::TeamName, team));
    EXPECT_EQ(team, "Spectators");
    EXPECT_TRUE(p->get(MatchKeys::Kills, kills));
    EXPECT_TRUE(p->get(MatchKeys::Deaths, deaths));
    EXPECT_EQ(kills, 0);
    EXPECT_EQ(deaths, 0);
    int32_t t1 = -1, t2 = -1;
    EXPECT_TRUE(m.net(1).room()->get(MatchKeys::Team1Score, t1));
    EXPECT_TRUE(m.net(1).room()->get(MatchKeys::Team2Score, t2));
    EXPECT_EQ(t1, 0);
    EXPECT_EQ(t2, 0);
}

// Client 3 asks the questions while it is still a spectator, so its own presence adds to neither
// side. The counts go 0-0, 1-0, 1-1, 2-1, and the refusal is tried at the last of these.
TEST(TeamChoice, BalanceRefusesTheBiggerTeamAndSpectatorsCountForNobody) {
    MatchCluster m(4);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.seconds(0.5);
    // Nobody has chosen: both teams are open, the spectators counting for neither.
    EXPECT_FALSE(m.menu(3).IsDisbalanced("Soldier"));
    EXPECT_FALSE(m.menu(3).IsDisbalanced("Zombie"));

    m.menu(0).JoinTeam(0);
    m.seconds(0.5);
    // The question is whether a team is already ahead, so at 1-0 "Soldier" is closed and "Zombie"
    // stays open. An even count, as at 0-0 or 1-1, closes neither.
    EXPECT_TRUE(m.menu(3).IsDisbalanced("Soldier")) << "1-0: team 1 is the bigger one";
    EXPECT_FALSE(m.menu(3).IsDisbalanced("Zombie"));

    m.menu(1).JoinTeam(1);
    m.seconds(0.5);
    // 1-1, with two spectators left: both open.
    EXPECT_FALSE(m.menu(3).IsDisbalanced("Soldier"));
    EXPECT_FALSE(m.menu(3).IsDisbalanced("Zombie"));

    m.menu(2).JoinTeam(0);
    m.seconds(0.5);
    // 2-1: joining team 1 is refused with a log line only; team 2 is allowed.
    m.menu(3).JoinTeam(0);
    EXPECT_TRUE(m.world(3).log().contains("Trying to enter team: Soldier"));
    EXPECT_TRUE(m.world(3).log().contains("Disbalanced!"));
    // Checked before any time passes: the refused call itself must create no character and leave
    // the team screen up.
    EXPECT_FALSE(m.menu(3).Player);
    EXPECT_TRUE(m.menu(3).isPaused) << "the team screen stays";
    m.seconds(0.5);
    // Read from client 0, which shows that the refusal sent no team change to the others.
    EXPECT_EQ(teamOf(m.net(0), m.net(3).localActor()), "Spectators");
    // Joining the smaller team turns 2-1 into 2-2. The character has to exist as soon as the call
    // returns, while the team name gets half a second to reach client 0.
    m.menu(3).JoinTeam(1);
    EXPECT_TRUE(m.menu(3).Player);
    m.seconds(0.5);
    EXPECT_EQ(teamOf(m.net(0), m.net(3).localActor()), "Zombie");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(teamOf(m.net(i), m.net(2).localActor()), "Soldier") << i;
}

TEST(TeamChoice, SpawnCreatesTheTeamsCharacterEverywhere) {
    MatchCluster m(2);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.seconds(0.5);
    struct Case {
        int client;
        int team;
        const char* templateName;
    };
    // The joins run in this order so that both pass the balance rule: the first meets 0-0, and the
    // second goes to the smaller side.
    for (const Case c : {Case{0, 0, "playerPrefab"}, Case{1, 1, "playerPrefabTwo"}}) {
        RoomMultiplayerMenu& menu = m.menu(c.client);
        menu.JoinTeam(c.team);
        // Taken straight after JoinTeam with no step between, so the character must be created
        // within the call.
        GameObject* character = menu.Player.get();
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->templateName(), c.templateName);
        EXPECT_EQ(character->name, m.net(c.client).nickName());
        EXPECT_TRUE(
            isSpawnPointOf(c.team == 0 ? menu.team_1 : menu.team_2, character->transform()->position()));
        EXPECT_FALSE(menu.isPaused);
        // -1 stands for no open screen. Joining must close the team screen, lift the pause and
        // turn off the room camera together, or the player would be in the match without seeing or
        // controlling it.
        EXPECT_EQ(menu.curScreen, -1);
        ASSERT_TRUE(menu.roomCamera);
        EXPECT_FALSE(menu.roomCamera->activeSelf());
    }
    m.seconds(0.5);
    for (int i = 0; i < 2; ++i) {
        // With two clients, 1 - i is the other one: for i = 0 the properties of client 0 are read
        // on client 1.
        const NetPlayer* p = m.net(1 - i).findPlayer(m.net(i).localActor());
        ASSERT_NE(p, nullptr);
        int32_t level = 0;
        EXPECT_TRUE(p->get(MatchKeys::Level, level));
        // This test stores no level and sets no accountLevel, so 1 is the fallback that a spawn
        // publishes.
        EXPECT_EQ(level, 1);
        // The other client holds a copy of this character.
        const int viewId = m.menu(i).Player->GetComponent<NetworkView>()->viewID;
        NetworkView* copy = m.net(1 - i).GetView(viewId);
        ASSERT_NE(copy, nullptr) << i;
        EXPECT_EQ(copy->gameObject()->templateName(), i == 0 ? "playerPrefab" : "playerPrefabTwo");
        // Only the owner moves the character; the copies follow its stream.
        EXPECT_NE(m.menu(i).Player->GetComponent<FPScontroller>(), nullptr);
        // A controller on the copy would move it locally against the position it receives from its
        // owner.
        EXPECT_EQ(copy->gameObject()->GetComponent<FPScontroller>(), nullptr);
        EXPECT_EQ(copy->gameObject()->GetComponent<EnableHelper>(), nullptr);
    }
    // A respawn replaces the character rather than adding one.
    const int first = m.menu(0).Player->GetComponent<NetworkView>()->viewID;
    // Calling SpawnPlayer directly leaves out the team choice. The old view ID has to be saved
    // first, because menu.Player refers to the new character afterwards; client 1 must then have
    // lost the old view and gained the new one.
    m.menu(0).SpawnPlayer("Soldier");
    m.seconds(0.5);
    EXPECT_EQ(m.net(1).GetView(first), nullptr);
    EXPECT_NE(m.net(1).GetView(m.menu(0).Player->GetComponent<NetworkView>()->viewID), nullptr);
}

// The two death match rows differ on purpose: "Soldier" draws from the points of both teams, while
// "Zombie" still draws from team 2's points alone.
TEST(TeamChoice, SpawnPointsByModeAndTeam) {
    struct Case {
        const char* mode;
        const char* team;
        bool wantTeam1Points;
        bool wantTeam2Points;
    };
    const Case cases[] = {
        {"TDM", "Soldier", true, false},
        {"TDM", "Zombie", false, true},
        {"DM", "Soldier", true, true},  // death match: any point of either team
        {"DM", "Zombie", false, true},
    };
    for (const Case& c : cases) {
        // Each case gets its own match, so the mode and the characters of one row cannot affect
        // the next.
        MatchCluster m(1);
        ASSERT_TRUE(m.startMatch(c.mode, 1));
        RoomMultiplayerMenu& menu = m.menu(0);
        // Points are told apart by their z rounded to a whole number. Two points with the same
        // rounded z count once, so the sets can understate the variety but never overstate it.
        std::set<int> team1Seen, team2Seen;
        // Forty spawns make it very unlikely that a random draw over both teams' points misses one
        // side altogether.
        for (int i = 0; i < 40; ++i) {
            menu.SpawnPlayer(c.team);
            ASSERT_TRUE(menu.Player);
            const Vector3 p = menu.Player->transform()->position();
            const bool t1 = isSpawnPointOf(menu.team_1, p), t2 = isSpawnPointOf(menu.team_2, p);
            ASSERT_TRUE(t1 || t2) << c.mode << " " << c.team << ": not at a spawn point";
            (t1 ? team1Seen : team2Seen).insert(static_cast<int>(std::lround(p.z)));
            m.seconds(0.1);
        }
        EXPECT_EQ(!team1Seen.empty(), c.wantTeam1Points) << c.mode << " " << c.team;
        EXPECT_EQ(!team2Seen.empty(), c.wantTeam2Points) << c.mode << " " << c.team;
        // Holds for the "TDM" and "Soldier" row only. Three different points out of at least four
        // rule out a spawn that keeps returning to the same place.
        if (c.wantTeam1Points && !c.wantTeam2Points) {
            EXPECT_GE(team1Seen.size(), 3u) << "points drawn at random";
        }
    }
}

TEST(TeamChoice, SpawnPlayerTwoMirrorsTheTeams) {
    MatchCluster m(1);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    RoomMultiplayerMenu& menu = m.menu(0);
    m.seconds(0.5);
    // Called without JoinTeam, so the team screen is still open here and must stay open. The
    // template and the points must both follow the team name.
    menu.SpawnPlayerTwo("Zombie");
    ASSERT_TRUE(menu.Player);
    EXPECT_EQ(menu.Player->templateName(), "playerPrefabTwo");
    EXPECT_TRUE(isSpawnPointOf(menu.team_2, menu.Player->transform()->position()));
    EXPECT_TRUE(menu.isPaused) << "SpawnPlayerTwo leaves the screens alone";
    menu.SpawnPlayerTwo("Soldier");
    EXPECT_EQ(menu.Player->templateName(), "playerPrefab");
    EXPECT_TRUE(isSpawnPointOf(menu.team_1, menu.Player->transform()->position()));
    // The wait gives a late property write time to show, so the missing Level below means that
    // none was made.
    m.seconds(0.5);
    int32_t level = 0;
    EXPECT_FALSE(m.net(0).localPlayer().get(MatchKeys::Level, level)) << "only TeamName is written";
}

// Records the "SwapTeams" message on a character.
class SwapListener : public Component {
public:
    int swaps = 0;
    // The handler is registered on the object that holds this component, so the listener has to be
    // added before the message it should count.
    void Awake() override { onMessage("SwapTeams", &SwapListener::Swap); }
    void Swap() { ++swaps; }
};

// Records "PlayerJoinedTeam" on the manager's object.
class JoinListener : public Component {
public:
    // Keeps the names in order of arrival, so the test can check the sequence as well as the
    // number of announcements.
    std::vector<std::string> teams;
    void Awake() override { onMessage("PlayerJoinedTeam", &JoinListener::Joined); }
    void Joined(const std::string& team) { teams.push_back(team); }
};

TEST(TeamChoice, SwapTellsTheCharacterAndSkipsAMissingOne) {
    MatchCluster m(2);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    RoomMultiplayerMenu& menu = m.menu(0);
    // Added before the first join, because the list checked at the end begins with that join's
    // "Soldier".
    auto* joins = menu.gameObject()->AddComponent<JoinListener>();
    m.seconds(0.5);
    menu.JoinTeam(0);
    // Goes on the current character, so it can only be added once JoinTeam has created one.
    auto* swap = menu.Player->AddComponent<SwapListener>();
    menu.SwapToOtherTeam();
    EXPECT_EQ(swap->swaps, 1);
    m.seconds(0.5);
    EXPECT_EQ(teamOf(m.net(1), m.net(0).localActor()), "Zombie");
    // Dead (no character): the swap still writes the team and announces it, and nothing breaks.
    m.net(0).Destroy(menu.Player.get());
    m.seconds(0.1);
    // Confirms that the swap below really runs without a character; otherwise the case would go
    // untested.
    ASSERT_FALSE(menu.Player);
    // The count is taken before the swap and compared after it, so errors logged earlier do not
    // matter.
    const size_t errors = m.world(0).log().count("", LogLevel::Error);
    menu.SwapTeams("Soldier");
    m.seconds(0.5);
    EXPECT_EQ(teamOf(m.net(1), m.net(0).localActor()), "Soldier");
    EXPECT_EQ(m.world(0).log().count("", LogLevel::Error), errors);
    // One entry for the join, one for the swap with a character and one for the swap without. The
    // last shows that the announcement does not depend on the character.
    EXPECT_EQ(joins->teams, (std::vector<std::string>{"Soldier", "Zombie", "Soldier"}));
}

TEST(TeamChoice, StoredSensitivityAndLevelAreUsed) {
    MatchCluster m(2);
    // Opening the room and loading the maps are separate steps here, so the keys are already
    // stored when client 1's map loads.
    ASSERT_TRUE(m.openRoom("TDM", 1));
    m.world(1).system<PlayerPrefs>().setFloat("sens", 5.5f);
    m.world(1).system<PlayerPrefs>().setInt("Level", 7);
    m.loadMap(0);
    m.loadMap(1);
    m.seconds(0.5);
    EXPECT_FLOAT_EQ(RoomMultiplayerMenu::sens.in(m.world(1)), 5.5f);
    EXPECT_FLOAT_EQ(RoomMultiplayerMenu::sens.in(m.world(0)), 2.8f) << "nothing stored: the default";
    m.menu(1).JoinTeam(1);
    // Must be set before JoinTeam, which publishes the level as it spawns. Client 0 then shows the
    // supplied 12, while client 1, which has no such function set, shows its stored 7.
    m.menu(0).accountLevel = [] { return 12; };
    m.menu(0).JoinTeam(0);
    m.seconds(0.5);
    int32_t level = 0;
    // Each level is read on the opposite client, which proves that it was sent and not merely set
    // locally.
    ASSERT_TRUE(m.net(0).findPlayer(m.net(1).localActor())->get(MatchKeys::Level, level));
    EXPECT_EQ(level, 7);
    ASSERT_TRUE(m.net(1).findPlayer(m.net(0).localActor())->get(MatchKeys::Level, level));
    EXPECT_EQ(level, 12);
}

TEST(TeamChoice, RespawnMessageSpawnsInTheGivenTeam) {
    MatchCluster m(1);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.seconds(0.5);
    GameObject* network = m.world(0).findWithTag("Network");
    ASSERT_NE(network, nullptr);
    // The spawn is reached by message name through the tagged object, without a reference to the
    // menu. The team is passed as a std::string and not as a bare literal, so the argument has the
    // type of a team name.
    network->SendMessage("SpawnPlayer", std::string("Zombie"));
    ASSERT_TRUE(m.menu(0).Player);
    EXPECT_EQ(m.menu(0).Player->templateName(), "playerPrefabTwo");
}

// Goes through playing, menu open and playing again. Each change gets a little time before the
// flags are read, so they need not change within the call.
TEST(TeamChoice, ControlsFollowThePause) {
    MatchCluster m(1);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    RoomMultiplayerMenu& menu = m.menu(0);
    m.seconds(0.5);
    menu.JoinTeam(0);
    m.seconds(0.2);
    auto* controller = menu.Player->GetComponent<FPScontroller>();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(menu.enableHelper->activeSelf());
    EXPECT_TRUE(controller->canControl);
    EXPECT_EQ(m.world(0).system<Display>().cursorLock(), CursorLockMode::Locked);
    menu.SetScreen(0);  // the menu covers the match
    m.seconds(0.1);
    EXPECT_FALSE(menu.enableHelper->activeSelf());
    EXPECT_FALSE(controller->canControl);
    EXPECT_EQ(m.world(0).system<Display>().cursorLock(), CursorLockMode::None);
    // -1 closes the menu, the same state that joining leaves behind, so control must return
    // without a respawn.
    menu.SetScreen(-1);
    m.seconds(0.1);
    EXPECT_TRUE(controller->canControl);
}

TEST(TeamChoice, LeaderHasTheMostKillsAndMissingKillsCountZero) {
    NetPlayer a, b, c, d;
    a.nickName = "A";
    a.customProperties[MatchKeys::Kills] = int32_t(3);
    b.nickName = "B";  // no "Kills" yet
    c.nickName = "C";
    c.customProperties[MatchKeys::Kills] = int32_t(5);
    d.nickName = "D";
    d.customProperties[MatchKeys::Kills] = int32_t(0);
    // A positive result puts the first argument later. A has 3 kills and C has 5, so (A, C) is
    // above 0 and (C, A) below 0.
    EXPECT_GT(RoomMultiplayerMenu::SortPlayers(a, c), 0);
    EXPECT_LT(RoomMultiplayerMenu::SortPlayers(c, a), 0);
    EXPECT_GT(RoomMultiplayerMenu::SortPlayers(b, a), 0) << "a missing value counts as 0 kills";
    EXPECT_EQ(RoomMultiplayerMenu::SortPlayers(b, d), 0);
    // A consistent ordering: antisymmetric for every pair.
    const NetPlayer all[] = {a, b, c, d};
    // The 16 pairs include each player with itself, where r == -r forces a result of 0.
    for (auto& x : all)
        for (auto& y : all)
            EXPECT_EQ(RoomMultiplayerMenu::SortPlayers(x, y), -RoomMultiplayerMenu::SortPlayers(y, x));

    MatchCluster m(3);
    ASSERT_TRUE(m.startMatch("DM", 1));
    m.seconds(0.5);
    // Only players in play can lead: client 0 stays a spectator.
    m.menu(1).JoinTeam(0);
    m.menu(2).JoinTeam(0);
    // Client 0 has the highest count, 7, but is a spectator. The lead must go to client 2 with 4,
    // ahead of client 1 with 2, and every client must arrive at the same name.
    m.net(0).SetPlayerProperties({{MatchKeys::Kills, int32_t(7)}});
    m.net(1).SetPlayerProperties({{MatchKeys::Kills, int32_t(2)}});
    m.net(2).SetPlayerProperties({{MatchKeys::Kills, int32_t(4)}});
    m.seconds(0.5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.menu(i).leadingPlayer, m.net(2).nickName()) << i;
        EXPECT_EQ(m.menu(i).leaderText, m.net(2).nickName()) << i;
    }
}

// Guards against comparing by plain subtraction. For 1 against INT32_MIN, B - A is -2147483649,
// which does not fit in 32 bits; wrapped round it would be positive and put the player with more
// kills last.
TEST(TeamChoice, LeaderOrderHoldsForExtremeKillCounts) {
    struct Case {
        int32_t killsA, killsB;
        int sign;  // of SortPlayers(A, B): below 0 puts A first
    };
    const Case cases[] = {
        {1, INT32_MIN, -1}, {INT32_MIN, 1, 1},   {INT32_MAX, INT32_MIN, -1}, {INT32_MIN, INT32_MAX, 1},
        {-1, INT32_MAX, 1}, {INT32_MAX, -2, -1}, {INT32_MIN, INT32_MIN, 0},  {INT32_MAX, INT32_MAX, 0},
    };
    for (const Case& c : cases) {
        NetPlayer a, b;
        a.customProperties[MatchKeys::Kills] = c.killsA;
        b.customProperties[MatchKeys::Kills] = c.killsB;
        const int r = RoomMultiplayerMenu::SortPlayers(a, b);
        // Reduces the result to its sign, so SortPlayers may return any magnitude: 5 gives 1 - 0 =
        // 1, and -3 gives 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.killsA << " vs " << c.killsB;
    }

    // Repeats the first row of the table in a running match, over links with delay, jitter and
    // loss. All three clients must still agree on the leader half a second after the counts are
    // set.
    MatchCluster m(3, LinkConditions{.delayMs = 30, .jitterMs = 20, .lossPercent = 5});
    ASSERT_TRUE(m.startMatch("DM", 1));
    m.seconds(0.5);
    m.menu(1).JoinTeam(0);
    m.menu(2).JoinTeam(0);
    m.net(1).SetPlayerProperties({{MatchKeys::Kills, INT32_MIN}});
    m.net(2).SetPlayerProperties({{MatchKeys::Kills, int32_t(1)}});
    m.seconds(0.5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.menu(i).leadingPlayer, m.net(2).nickName()) << i;
}

}  // namespace
}  // namespace sk::test
