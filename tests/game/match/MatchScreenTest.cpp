// The match screen of the shipped maps on the cluster: the scoreboards that every client fills alike,
// the one screen switch with the Tab key, the refill after a team swap, and the result screen's line
// and team block on the right clients.
#include <gtest/gtest.h>

#include <ostream>
#include <set>

#include "game/accounts/GameResources.h"
#include "game/match/InGameWinScreen.h"
#include "game/match/IngameInterface.h"
#include "game/match/ScoreBoard.h"
#include "game/match/ScorePlayerSlot.h"
#include "game/match/TeamButton.h"
#include "game/ui/MenuButton.h"
#include "game/ui/MenuButtonHandler.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/gui/Display.h"
#include "platform/gui/GuiService.h"
#include "platform/gui/Image.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "support/game/MatchCluster.h"

namespace sk::test {
namespace {

// Looks the screen up in client i's own world, since each client has its own instance. That client
// must have loaded a map with a match screen before the call, because the result is returned as a
// reference.
IngameInterface& screen(MatchCluster& m, int i) {
    IngameInterface* ui = IngameInterface::instance.in(m.world(i)).get();
    EXPECT_NE(ui, nullptr) << "client " << i << " has no match screen";
    return *ui;
}

// The texts of one scoreboard row, copied out of its widgets so that rows of different clients can
// be compared by value and kept after a refill. The icon is the sprite's name, not the picture.
struct Row {
    std::string name, kills, deaths, ping, icon;
    bool operator==(const Row&) const = default;
};
// GoogleTest finds this overload through the namespace of Row and uses it to print the rows when a
// comparison fails.
void PrintTo(const Row& r, std::ostream* os) {
    *os << "{" << r.name << ", " << r.kills << ", " << r.deaths << ", " << r.ping << ", " << r.icon << "}";
}
// The rows without their pings: each client hears a player's latest ping at its own moment.
std::vector<Row> withoutPing(std::vector<Row> rows) {
    // Only the number is dropped; the unit is still checked. "42 ms" becomes "ms", while "42"
    // becomes "no ms: 42", which differs from a proper row and shows the odd text in the failure
    // message.
    for (Row& r : rows)
        r.ping = r.ping.ends_with("ms") ? std::string("ms") : str("no ms: ", r.ping);
    return rows;
}

// Keeps the order of the slots, so comparing two results also compares the order in which the
// boards list the players.
std::vector<Row> rowsOf(const std::vector<ScorePlayerSlot*>& slots) {
    std::vector<Row> out;
    for (const ScorePlayerSlot* s : slots)
        out.push_back(
            {s->Playername->text, s->Kills->text, s->Deaths->text, s->Ping->text, s->RankSprite->sprite});
    return out;
}

std::vector<std::string> namesOf(const std::vector<ScorePlayerSlot*>& slots) {
    std::vector<std::string> out;
    for (const Row& r : rowsOf(slots))
        out.push_back(r.name);
    return out;
}

std::string header(MatchCluster& m, int i, int column) {
    const ScoreBoard* board = screen(m, i).ScoreBoard.get();
    return (column == 0 ? board->TeamAName : board->TeamBName)->text;
}

// The tap is only scripted here. Callers step the cluster afterwards, and that frame makes the
// screen react; taps for several clients can therefore share one step.
void tab(MatchCluster& m, int i) {
    m.world(i).system<Input>().scripted().tap("tab");
}

// Every client knows every player's "Ping" (published at the first frame, then every 5 s).
bool pingsKnown(MatchCluster& m) {
    // Each client is asked about its own copy of the player list, because properties reach the
    // clients at different moments. The boards are compared only after this holds, and a false
    // result means that the wait ran out.
    return m.cluster.stepUntil([&] {
        for (int i = 0; i < m.cluster.size(); ++i)
            for (const NetPlayer& p : m.net(i).playerList())
                if (!p.customProperties.count(MatchKeys::Ping)) return false;
        return true;
    });
}

// Clicks the shown item with that text on client i, as a pointer would, and lets the click arrive.
bool clickOn(MatchCluster& m, int i, const std::string& text) {
    const DrawItem* item = m.world(i).system<Gui>().displayList().find(text);
    if (!item || !item->visible()) {
        ADD_FAILURE() << "client " << i << " shows no \"" << text << "\"";
        return false;
    }
    // The middle of the part left after clipping is clicked, not the middle of the whole item, so
    // an item that is partly cut off is still hit where it can be seen.
    m.world(i).system<Input>().scripted().click(item->rect.intersect(item->clip).center());
    m.cluster.step(1);
    return true;
}

// Reads the player's team from the viewer's copy of the room, so a change shows up here only once
// it has reached the viewer. The player is matched by actor number, because the client index says
// nothing about the position in the list. The text stays empty if the viewer does not list that
// player.
std::string teamOf(MatchCluster& m, int viewer, int player) {
    std::string team;
    for (const NetPlayer& p : m.net(viewer).playerList())
        if (p.actorNumber == m.net(player).localActor()) p.get(MatchKeys::TeamName, team);
    return team;
}

std::string selectedIn(MatchCluster& m, int i, const std::string& kind) {
    const MenuButtonHandler* h = MenuButtonHandler::instance.in(m.world(i)).get();
    const MenuButton* b = h ? h->selected(kind) : nullptr;
    return b ? b->gameObject()->name : std::string("<none>");
}

TEST(MatchScreen, FiveClientsListTheSameRowsAndHeadersWithoutTheSpectator) {
    MatchCluster m(5, kRoughMatchLink);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    // Two per team; client 4 stays a spectator.
    m.joinTeams({0, 1, 0, 1, -1}, 1);
    ASSERT_TRUE(pingsKnown(m));
    for (int i = 0; i < 5; ++i)
        tab(m, i);  // from the play view (or the spectator's team choice) Tab opens the board afresh
    m.cluster.step(1);
    // The spectator was on the board already: his Tab closed it; a second one opens it afresh.
    tab(m, 4);
    m.cluster.step(1);

    // The expected names are taken from client 0's player list in its order, so the checks below
    // cover the order of the rows as well as their content. Clients 0 and 2 form team 1, clients 1
    // and 3 team 2, and client 4 goes into neither list.
    std::vector<std::string> team1, team2;
    for (const NetPlayer& p : m.net(0).playerList()) {
        if (p.actorNumber == m.net(0).localActor() || p.actorNumber == m.net(2).localActor())
            team1.push_back(p.nickName);
        if (p.actorNumber == m.net(1).localActor() || p.actorNumber == m.net(3).localActor())
            team2.push_back(p.nickName);
    }
    // Client 0's board serves as the reference for the other four, including kills, deaths and
    // rank icons.
    const std::vector<Row> reference0 = withoutPing(rowsOf(screen(m, 0).ScoreBoard->rows(0)));
    const std::vector<Row> reference1 = withoutPing(rowsOf(screen(m, 0).ScoreBoard->rows(1)));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        IngameInterface& ui = screen(m, i);
        EXPECT_EQ(ui.curScreen, IngameInterface::kScoreboard);
        EXPECT_TRUE(ui.Scores->activeInHierarchy());
        EXPECT_FALSE(ui.ScoresDM->activeInHierarchy());
        EXPECT_TRUE(m.menu(i).isPaused);
        EXPECT_EQ(namesOf(ui.ScoreBoard->rows(0)), team1) << "the room's order";
        EXPECT_EQ(namesOf(ui.ScoreBoard->rows(1)), team2);
        EXPECT_EQ(withoutPing(rowsOf(ui.ScoreBoard->rows(0))), reference0);
        EXPECT_EQ(withoutPing(rowsOf(ui.ScoreBoard->rows(1))), reference1);
        EXPECT_EQ(header(m, i, 0), "Soldier: 2");
        EXPECT_EQ(header(m, i, 1), "Zombie: 2") << "the spectator is counted for nobody";
        EXPECT_TRUE(ui.DMBoard->rows().empty()) << "team mode fills the team board only";
    }
    for (const Row& r : reference0) {
        EXPECT_EQ(r.kills, "0");
        EXPECT_EQ(r.deaths, "0");
        EXPECT_EQ(r.ping, "ms");
        EXPECT_FALSE(r.icon.empty()) << "level 1's rank icon";
    }
    // The loop above checks nothing when the board is empty, so the number of rows is required
    // separately.
    ASSERT_EQ(reference0.size(), 2u);
}

TEST(MatchScreen, OutsideTextIsShownOnOneLineTrimmedCappedAndAnUnreadableLevelShowsTheFirstRank) {
    MatchCluster m(3, kRoughMatchLink);
    m.net(1).setNickName("  <color=red>Bo\nb</color>\t");
    m.net(2).setNickName(std::string(60, 'W'));
    ASSERT_TRUE(m.startMatch("DM", 1));
    m.joinTeams({0, 0, 0}, 1);
    ASSERT_TRUE(pingsKnown(m));
    // What other players publish is theirs to get wrong.
    struct Case {
        int client;
        // Level and kills are NetValue instead of int32_t so that a case can publish a wrong type:
        // client 1 sends a word as its level and client 2 a fraction, and both must end up with
        // the icon of level 1.
        NetValue level;
        NetValue kills;
        const char* shownKills;
        int iconLevel;
    } cases[] = {
        {0, int32_t(12), int32_t(3), "3", 12},
        {1, std::string("high"), std::string("\x1b[31m9\x07"), "[31m9", 1},
        {2, 2.5f, std::string("<b>7</b>"), "<b>7</b>", 1},
    };
    for (const Case& c : cases)
        m.net(c.client).SetPlayerProperties({{MatchKeys::Level, c.level}, {MatchKeys::Kills, c.kills}});
    m.seconds(1);
    tab(m, 0);
    m.cluster.step(1);
    IngameInterface& ui = screen(m, 0);
    ASSERT_TRUE(ui.ScoresDM->activeInHierarchy());
    EXPECT_FALSE(ui.Scores->activeInHierarchy());
    const std::vector<ScorePlayerSlot*> slots = ui.DMBoard->rows();
    ASSERT_EQ(slots.size(), 3u);
    const std::vector<GameRank> ranks = GameResources::ranksFrom(m.world(0).content());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client);
        const ScorePlayerSlot* row = nullptr;
        // The rows are found by name because their order is not part of this test. The nickname
        // goes through the same shortening to 32 characters as the board's text, otherwise the 60
        // letter name would never match.
        for (const ScorePlayerSlot* s : slots)
            if (s->Playername->text == ScorePlayerSlot::shown(m.net(c.client).nickName(), 32)) row = s;
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Kills->text, c.shownKills);
        // Levels count from 1 and the ranks from 0, so level 12 is expected to show ranks[11] and
        // an unreadable level ranks[0].
        EXPECT_EQ(row->RankSprite->sprite, ranks[static_cast<size_t>(c.iconLevel - 1)].rankIco.name);
        for (const Ref<Text>* t : {&row->Playername, &row->Kills, &row->Deaths, &row->Ping})
            EXPECT_FALSE((*t)->richText) << "drawn literally";
    }
    // The spaces in front and the tab at the end are trimmed, the line break inside the name
    // becomes a space, and the tags stay as plain characters. The next check cuts 60 letters to
    // 32.
    EXPECT_EQ(ScorePlayerSlot::shown(m.net(1).nickName(), 32), "<color=red>Bo b</color>");
    EXPECT_EQ(ScorePlayerSlot::shown(m.net(2).nickName(), 32), std::string(32, 'W'));
    // The display list holds the names as text, not as markup to style.
    const DrawItem* bob = m.world(0).system<Gui>().displayList().find("<color=red>Bo b</color>");
    ASSERT_NE(bob, nullptr);
    EXPECT_FALSE(bob->richText);
}

TEST(MatchScreen, TabTogglesTheBoardAndEveryFrameOfItNeverPilesUpRows) {
    MatchCluster m(4, kRoughMatchLink);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.joinTeams({0, 1, 0, 1}, 1);
    ASSERT_TRUE(pingsKnown(m));
    World& w = m.world(0);
    IngameInterface& ui = screen(m, 0);
    RoomMultiplayerMenu& menu = m.menu(0);
    ASSERT_EQ(ui.curScreen, IngameInterface::kPlay);
    EXPECT_TRUE(ui.TimeAndScoresTDM->activeInHierarchy()) << "the play view's header";

    // Twice returns to the play view with the cursor locked.
    tab(m, 0);
    m.cluster.step(1);
    EXPECT_EQ(ui.curScreen, IngameInterface::kScoreboard);
    EXPECT_EQ(menu.curScreen, IngameInterface::kScoreboard) << "one switch, one screen";
    EXPECT_TRUE(menu.isPaused);
    EXPECT_EQ(w.system<Display>().cursorLock(), CursorLockMode::None);
    EXPECT_TRUE(ui.Menu->activeInHierarchy());
    EXPECT_FALSE(ui.TimeAndScoresTDM->activeInHierarchy());
    tab(m, 0);
    m.cluster.step(1);
    EXPECT_EQ(ui.curScreen, IngameInterface::kPlay);
    EXPECT_FALSE(menu.isPaused);
    EXPECT_EQ(w.system<Display>().cursorLock(), CursorLockMode::Locked);
    EXPECT_FALSE(ui.Scores->activeInHierarchy());
    EXPECT_FALSE(ui.Menu->activeInHierarchy());

    // Tab on every frame, and refills twice within one frame (a swap and a Tab together).
    for (int f = 0; f < 41; ++f) {
        tab(m, 0);
        // On frames 0, 10, 20, 30 and 40 the board is also filled twice before the frame runs. The
        // scope enters client 0's world for these direct calls and ends before the cluster steps.
        if (f % 10 == 0) {
            World::Scope scope(w);
            ui.FeedScoreboard();
            ui.FeedScoreboard();
        }
        m.cluster.step(1);
        EXPECT_EQ(ui.ScoreBoard->rows(0).size(), 2u) << f;
        EXPECT_EQ(ui.ScoreBoard->rows(1).size(), 2u) << f;
        int slots = 0;  // shown or not
        // Goes through all objects of the world instead of the board's own lists. A row that the
        // board has dropped from its list but left in the world would raise the count above 2 + 2
        // = 4.
        for (const auto& o : w.objects())
            slots += o->GetComponent<ScorePlayerSlot>() != nullptr;
        EXPECT_EQ(slots, 4) << f << ": rows left over";
    }
    // The loop starts in the play view and each tap flips the screen once, so 41 taps, an odd
    // number, end on the board. The check of the drawn names below needs the board to be shown.
    EXPECT_EQ(ui.curScreen, IngameInterface::kScoreboard);
    // Drawn, the board holds one row per player too (name tags and plates elsewhere on the screen also
    // show names: only the board's own widgets count).
    auto onTheBoard = [&](const DrawItem& d) {
        // Climbs from the widget that drew the item through its parents. Reaching the Scores panel
        // means the item belongs to the board; an item without a source, or one whose parents run
        // out first, does not count.
        for (const GameObject* o = d.source.get(); o; o = o->parentObject())
            if (o == ui.Scores.get()) return true;
        return false;
    };
    int drawnNames = 0;
    // Each drawn item on the board that equals a player's name adds one, so four players give 4. A
    // name drawn twice would give 5, and a missing one 3.
    for (const DrawItem& d : w.system<Gui>().displayList().items())
        for (const NetPlayer& p : m.net(0).playerList())
            drawnNames += d.text == p.nickName && onTheBoard(d);
    EXPECT_EQ(drawnNames, 4);
}

TEST(MatchScreen, ATeamSwapRefillsTheBoardOnEveryClientThatShowsIt) {
    MatchCluster m(3, kRoughMatchLink);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.joinTeams({0, 1, 0}, 1);
    ASSERT_TRUE(pingsKnown(m));
    for (int i = 0; i < 3; ++i)
        tab(m, i);
    m.cluster.step(1);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(header(m, i, 0), "Soldier: 2") << i;
    // Client 2 swaps from the board's swap button.
    {
        World::Scope scope(m.world(2));
        screen(m, 2).SwapTeam();
    }
    // Checked before any further step, so the swapper's board cannot have waited for the network.
    // The other clients get a second for the change to cross the link.
    EXPECT_EQ(header(m, 2, 0), "Soldier: 1") << "at once on the swapper's own board";
    m.seconds(1);
    const std::string swapper = m.net(2).nickName();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(header(m, i, 0), "Soldier: 1");
        // The teams start as 2 and 1. The swap moves one player over, which gives 1 and 2, and the
        // departure of client 1 below leaves "Zombie: 1" with the swapper alone.
        EXPECT_EQ(header(m, i, 1), "Zombie: 2");
        const std::vector<std::string> b = namesOf(screen(m, i).ScoreBoard->rows(1));
        EXPECT_NE(std::find(b.begin(), b.end(), swapper), b.end());
        const std::vector<std::string> a = namesOf(screen(m, i).ScoreBoard->rows(0));
        EXPECT_EQ(std::find(a.begin(), a.end(), swapper), a.end());
    }
    // A departure leaves the shown boards too.
    const std::string leaver = m.net(1).nickName();
    m.net(1).LeaveRoom();
    m.seconds(1);
    EXPECT_EQ(header(m, 0, 1), "Zombie: 1");
    const std::vector<std::string> left = namesOf(screen(m, 0).ScoreBoard->rows(1));
    EXPECT_EQ(std::find(left.begin(), left.end(), leaver), left.end());
}

// A round that ends in a few seconds: the master moves the room's clock back, as if it had started
// nearly a minute ago.
void endSoon(MatchCluster& m, double secondsLeft) {
    // This fits rounds of one minute only, because the 60 is fixed here. With the room's clock at
    // 100 and 4 s left, the start is set to 44: 56 s have passed already, and the round ends at
    // 104.
    const float refTime = static_cast<float>(m.net(0).time() - 60 + secondsLeft);
    m.net(0).SetRoomProperties({{MatchKeys::RefTime, refTime}});
    // Gives the new start time a moment to reach the other clients. This wait is part of
    // secondsLeft, so a caller who asks for 4 has about 3.5 s left on return.
    m.seconds(0.5);
}

bool resultsShown(MatchCluster& m) {
    return m.cluster.stepUntil(
        [&] {
            // A client counts as finished once its progress push counter has left zero. All of
            // them must get there, since the link lets them see the end of the round at different
            // times.
            for (int i = 0; i < m.cluster.size(); ++i)
                if (m.menu(i).progressPushCount == 0) return false;
            return true;
        },
        20);
}

std::string shownLine(MatchCluster& m, int i) {
    return screen(m, i).WinText->text;
}

TEST(MatchScreen, TheResultScreenShowsEachClientsLineAndItsTeamsTotals) {
    struct Case {
        const char* name;
        int team1Points, team2Points;
        const char* team1Line;
        const char* team2Line;
    } cases[] = {
        {"3-1 for team 2", 1, 3, "Your Team Lost", "Your Team Won!"},
        {"5-5", 5, 5, "Draw!", "Draw!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new cluster, so the scores start from zero and the round can end again.
        MatchCluster m(5, kRoughMatchLink);
        ASSERT_TRUE(m.startMatch("TDM", 1));
        m.joinTeams({0, 1, 0, 1, -1}, 1);
        endSoon(m, 4);
        // The points are shared between the two members of the team: 3 points for team 2 come from
        // clients 1, 3 and 1. The total is thus right only if raises from different clients add
        // up.
        for (int p = 0; p < c.team1Points; ++p)
            m.menu(p % 2 == 0 ? 0 : 2).RaiseTeamScore("Soldier");
        for (int p = 0; p < c.team2Points; ++p)
            m.menu(p % 2 == 0 ? 1 : 3).RaiseTeamScore("Zombie");
        // A player's own kills are separate from the team's points. Client 1 is the only one with
        // any, so his block must read "Kills: 2" and the other players' "Kills: 0".
        m.net(1).SetPlayerProperties({{MatchKeys::Kills, int32_t(2)}, {MatchKeys::Deaths, int32_t(1)}});
        ASSERT_TRUE(resultsShown(m));
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            IngameInterface& ui = screen(m, i);
            EXPECT_EQ(ui.curScreen, IngameInterface::kResult);
            EXPECT_TRUE(ui.WinScreen->activeInHierarchy());
            for (const Ref<GameObject>* panel : {&ui.Menu, &ui.Scores, &ui.ScoresDM, &ui.Settings,
                                                 &ui.TimeAndScoresTDM, &ui.TimeAndScoresDM})
                EXPECT_FALSE((*panel)->activeInHierarchy());
            const bool spectator = i == 4;
            // joinTeams put the even clients into team 1 and the odd ones into team 2. Client 4 is
            // even as well but belongs to no team, so he is left out here and gets his line below.
            const char* expected = i % 2 == 0 && !spectator ? c.team1Line
                                   : i % 2 == 1             ? c.team2Line
                                                            : nullptr;
            // The spectator's line follows the rule: his team is not the winner (a draw is a draw).
            if (spectator) expected = c.team1Points == c.team2Points ? "Draw!" : "Your Team Lost";
            EXPECT_EQ(shownLine(m, i), expected);
            EXPECT_EQ(m.menu(i).winText, expected);
            // The team block: both totals for the players in a team, nothing for the spectator.
            const InGameWinScreen& block = *ui.TeamResult;
            // Hidden text objects are reported as "<hidden>" whatever text they hold, so one
            // comparison covers both visibility and content.
            auto textOf = [](const Ref<GameObject>& o) {
                return o->activeSelf() ? o->GetComponent<Text>()->text : std::string("<hidden>");
            };
            if (spectator) {
                EXPECT_EQ(textOf(block.totalTeamAKills), "<hidden>");
                EXPECT_EQ(textOf(block.mainVictoryTextObj), "<hidden>");
                continue;
            }
            EXPECT_EQ(textOf(block.totalTeamAKills), str("Total team Kills: ", c.team1Points));
            EXPECT_EQ(textOf(block.totalTeamBKills), str("Total team Kills: ", c.team2Points));
            const bool onA = i % 2 == 0;
            EXPECT_EQ(textOf(onA ? block.killsIfOnTeamAText : block.killsIfOnTeamBText),
                      i == 1 ? "Kills: 2" : "Kills: 0");
            // The block has separate texts for each side. A player on team A must not see the
            // deaths text meant for team B, and the other way round.
            EXPECT_EQ(textOf(onA ? block.deathsIfOnTeamBText : block.deathsIfOnTeamAText), "<hidden>");
            const bool draw = c.team1Points == c.team2Points;
            const bool won = !draw && std::string(expected) == "Your Team Won!";
            EXPECT_EQ(block.mainDrawTextObj->activeSelf(), draw);
            EXPECT_EQ(block.mainVictoryTextObj->activeSelf(), won);
            EXPECT_EQ(block.mainDeafeatTextObj->activeSelf(), !draw && !won);
            // These two depend on the score alone, not on who is looking. At 1 to 3 every player
            // sees team B's victory and team A's defeat, while the main texts above show defeat to
            // clients 0 and 2 and victory to clients 1 and 3.
            EXPECT_EQ(block.teamBVictoryTextObj->activeSelf(), c.team2Points > c.team1Points);
            EXPECT_EQ(block.teamADeafeatTextObj->activeSelf(), c.team2Points > c.team1Points);
        }
    }
}

TEST(MatchScreen, ADeathMatchResultNamesTheLeaderOnEveryClient) {
    MatchCluster m(3, kRoughMatchLink);
    m.net(1).setNickName("Ann");
    ASSERT_TRUE(m.startMatch("DM", 1));
    m.joinTeams({-1, 0, 0}, 1);
    // A latecomer's Join on the death-match board, clicked: team 1 is the bigger one by now, and he
    // still plays.
    ASSERT_TRUE(screen(m, 0).ScoresDM->activeInHierarchy());
    ASSERT_TRUE(clickOn(m, 0, "Join"));
    EXPECT_TRUE(m.menu(0).Player) << "the Join button left him watching";
    m.seconds(1);
    IngameInterface& ui = screen(m, 2);
    EXPECT_TRUE(ui.TimeAndScoresDM->activeInHierarchy()) << "the death match's header";
    EXPECT_FALSE(ui.TimeAndScoresTDM->activeInHierarchy());
    endSoon(m, 3);
    m.net(1).SetPlayerProperties({{MatchKeys::Kills, int32_t(4)}});
    m.net(2).SetPlayerProperties({{MatchKeys::Kills, int32_t(1)}});
    m.seconds(1);
    // About 1.5 s of the round remain here: 3 s, less the half second in endSoon and the second
    // above. The header is therefore read before the result screen takes over. Client 2 has one
    // kill of its own and must still name client 1, who has four.
    EXPECT_EQ(ui.BestPlayerScore->text, "Ann") << "the leader in the header";
    ASSERT_TRUE(resultsShown(m));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(shownLine(m, i), "Ann won!") << i;
        EXPECT_FALSE(screen(m, i).TeamResult->totalTeamAKills->activeSelf())
            << "no team block in a death match";
    }
}

TEST(MatchScreen, ScreensShowTheirPanelsAndTheCharacterPreviewFollowsItsControls) {
    MatchCluster m(1);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.seconds(0.5);
    World::Scope scope(m.world(0));
    IngameInterface& ui = screen(m, 0);
    EXPECT_EQ(ui.curScreen, IngameInterface::kScoreboard) << "the team choice at the start";
    struct Case {
        int screen;
        // The expected state after the switch, where header means the one of the team mode. Among
        // the cases only -1 shows that header and leaves the game unpaused; 3 pauses with none of
        // the checked panels shown.
        bool menu, scores, settings, header, result, paused;
    } cases[] = {
        {0, true, false, false, false, false, true}, {1, true, true, false, false, false, true},
        {2, false, false, true, false, false, true}, {3, false, false, false, false, false, true},
        {4, false, false, false, false, true, true}, {-1, false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        // The menu buttons send the message; the manager's switch is the same one.
        if (c.screen == 2)
            m.menu(0).SetScreen(2);
        else
            ui.gameObject()->SendMessage("SetScreen", c.screen);
        EXPECT_EQ(ui.curScreen, c.screen);
        EXPECT_EQ(m.menu(0).curScreen, c.screen);
        EXPECT_EQ(ui.Menu->activeSelf(), c.menu);
        EXPECT_EQ(ui.Scores->activeSelf(), c.scores);
        EXPECT_FALSE(ui.ScoresDM->activeSelf());
        EXPECT_EQ(ui.Settings->activeSelf(), c.settings);
        EXPECT_EQ(ui.TimeAndScoresTDM->activeSelf(), c.header);
        EXPECT_FALSE(ui.TimeAndScoresDM->activeSelf());
        EXPECT_EQ(ui.WinScreen->activeSelf(), c.result);
        EXPECT_EQ(m.menu(0).isPaused, c.paused);
    }
    // The preview's three controls, each showing its character alone.
    ui.SetScreen(1);
    m.cluster.step(1);
    TeamButton* preview = TeamButton::instance.in(m.world(0)).get();
    ASSERT_NE(preview, nullptr);
    // The order matters: 7 comes right after 1, so character A must still be the visible one. The
    // number itself is stored in curScreen even though it changes no character.
    for (int shown : {2, 3, 1, 7}) {
        SCOPED_TRACE(shown);
        preview->gameObject()->SendMessage("SetScreen", shown);
        EXPECT_EQ(preview->curScreen, shown);
        const int visible = shown == 7 ? 1 : shown;  // any other number changes nothing else
        EXPECT_EQ(preview->CharacterA->activeSelf(), visible == 1);
        EXPECT_EQ(preview->CharacterB->activeSelf(), visible == 2);
        EXPECT_EQ(preview->CharacterZ->activeSelf(), visible == 3);
    }
}

TEST(MatchScreen, EveryShippedMapIncludesTheMatchScreen) {
    MatchCluster m(1);
    for (const char* map : {"Warehouse", "Outskirts"}) {
        SCOPED_TRACE(map);
        // Both maps are loaded into the same world one after the other, so the screen is looked up
        // again after each load.
        ASSERT_TRUE(m.world(0).scenes().loadScene(map));
        m.cluster.step(1);
        IngameInterface* ui = IngameInterface::instance.in(m.world(0)).get();
        ASSERT_NE(ui, nullptr);
        for (const Ref<GameObject>* o : {&ui->Menu, &ui->Scores, &ui->ScoresDM, &ui->Settings, &ui->WinScreen,
                                         &ui->TimeAndScoresTDM, &ui->TimeAndScoresDM})
            EXPECT_TRUE(*o);
        EXPECT_TRUE(ui->ScoreBoard && ui->DMBoard && ui->WinText && ui->TeamResult && ui->Time && ui->TimeDM);
        EXPECT_TRUE(ui->ScoreBoard->TeamAContent && ui->ScoreBoard->TeamBContent &&
                    ui->DMBoard->ScrollContent);
        EXPECT_TRUE(m.world(0).log().contains("Initialized"));
    }
}

}  // namespace
}  // namespace sk::test

namespace sk::test {
namespace {

// The menu buttons of the shipped match screen, clicked where they are drawn on client 0: each runs its
// action and selects itself in its group, and the other client sees the effect across the rough link.
TEST(MatchScreenButtons, EachClickRunsItsActionAndTheOtherClientSeesItsEffect) {
    MatchCluster m(2, kRoughMatchLink);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.seconds(0.5);
    World& w = m.world(0);
    IngameInterface& ui = screen(m, 0);
    RoomMultiplayerMenu& menu = m.menu(0);
    Display& display = w.system<Display>();
    // Client 1 takes a place in the first team, which is why client 0's later swap to that team
    // must bring the header to "Soldier: 2".
    m.menu(1).JoinTeam(0);
    m.seconds(1);
    ASSERT_EQ(ui.curScreen, IngameInterface::kScoreboard) << "the team choice at the start";
    EXPECT_EQ(selectedIn(m, 0, "ingameTabs"), "Scoreboard") << "the screen it opens on";
    EXPECT_EQ(selectedIn(m, 0, "teamPreview"), "ShowA");
    auto shown = [&](const char* path) {
        return ui.transform()->Find(path)->gameObject()->activeInHierarchy();
    };
    auto qualityShown = [&] {
        return ui.QualityLevel &&
               ui.QualityLevel->text == display.qualityNames()[size_t(display.qualityLevel())];
    };
    // Kept for two uses: to show that the clicks in the table leave the quality alone, and to
    // choose the direction of the step at the end.
    const int quality = display.qualityLevel();

    struct Case {
        const char* button;
        bool tabFirst;  // opens the board from the play view before the click
        // Polled after the click for a limited time instead of being checked once. Where it asks
        // client 1 for the team, it turns true only after the change has crossed the link.
        std::function<bool()> done;
        const char* kind;  // the button's group, and who is selected in it afterwards
        // Back and Resume leave the selection of their group as it was, so their cases expect the
        // tab that was clicked before them: SettingsButton and Scoreboard.
        const char* selected;
    };
    // The cases form one path and cannot be reordered freely, as each button must be on the screen
    // that the case before it left open. Joining ends in the play view, so only the swap needs Tab
    // first; the swap leaves the board up for the preview and Settings, Back leads to the menu,
    // and Resume returns to play.
    const Case cases[] = {
        {"Join Zombie", false,
         [&] { return menu.Player && ui.curScreen == IngameInterface::kPlay && teamOf(m, 1, 0) == "Zombie"; },
         "teamChoice", "JoinTeamB"},
        {"Swap Team", true, [&] { return teamOf(m, 1, 0) == "Soldier" && header(m, 0, 0) == "Soldier: 2"; },
         "teamChoice", "SwapTeam"},
        {"Zombie", false,
         [&] { return shown("Scores/Preview/CharacterB") && !shown("Scores/Preview/CharacterA"); },
         "teamPreview", "ShowB"},
        {"Settings", false,
         [&] {
             return ui.curScreen == IngameInterface::kSettings && shown("Settings/Screen") && menu.isPaused &&
                    qualityShown();
         },
         "ingameTabs", "SettingsButton"},
        {"Back", false,
         [&] { return ui.curScreen == IngameInterface::kMenu && shown("Menu") && !shown("Settings"); },
         "ingameTabs", "SettingsButton"},
        {"Scoreboard", false, [&] { return ui.curScreen == IngameInterface::kScoreboard && shown("Scores"); },
         "ingameTabs", "Scoreboard"},
        {"Resume", false,
         [&] {
             return ui.curScreen == IngameInterface::kPlay && !menu.isPaused &&
                    display.cursorLock() == CursorLockMode::Locked && !shown("Menu");
         },
         "ingameTabs", "Scoreboard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        if (c.tabFirst) {
            tab(m, 0);
            m.cluster.step(1);
            ASSERT_EQ(ui.curScreen, IngameInterface::kScoreboard);
        }
        ASSERT_TRUE(clickOn(m, 0, c.button));
        EXPECT_TRUE(m.cluster.stepUntil(c.done, 5));
        EXPECT_EQ(selectedIn(m, 0, c.kind), c.selected);
    }
    EXPECT_EQ(display.qualityLevel(), quality) << "nothing clicked so far changes the quality";

    // The settings screen is the shared one, filled by the player's settings: its ">" steps the quality.
    tab(m, 0);
    m.cluster.step(1);
    ASSERT_TRUE(clickOn(m, 0, "Settings"));
    // Level 5 is taken as the top, where only a step down can show a change: from 2 the click goes
    // to 3, from 5 it goes to 4.
    ASSERT_TRUE(clickOn(m, 0, quality < 5 ? ">" : "<"));
    EXPECT_EQ(display.qualityLevel(), quality < 5 ? quality + 1 : quality - 1);
    EXPECT_TRUE(qualityShown());
    ASSERT_TRUE(clickOn(m, 0, "Back"));

    // Leaving: a second in the room still, then out to the lobby; the other client sees one player left.
    ASSERT_TRUE(clickOn(m, 0, "Leave Match"));
    // Ten frames are fewer than the wait before leaving, so client 0 must still be in the room.
    m.cluster.step(10);
    EXPECT_TRUE(m.net(0).inRoom()) << "the leave waits a second";
    EXPECT_TRUE(m.cluster.stepUntil(
        [&] {
            // Three things have to hold together: client 0 is out of the room, client 1 lists only
            // itself, and client 0's world has changed to the lobby scene.
            return !m.net(0).inRoom() && m.net(1).playerList().size() == 1 &&
                   w.scenes().activeSceneName() == "Main";
        },
        8));
}

}  // namespace
}  // namespace sk::test
