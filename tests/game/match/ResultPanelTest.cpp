// The result panel of the shipped map: shown with the round's result line, the restart countdown that
// counts afresh on every showing, one vote button per map with the room's vote counts.
#include <gtest/gtest.h>

#include "game/match/RestartTimer.h"
#include "game/match/VoteForMap.h"
#include "platform/core/GameObject.h"
#include "platform/gui/Button.h"
#include "platform/gui/Image.h"
#include "platform/gui/Text.h"
#include "support/game/MatchCluster.h"

namespace sk::test {
namespace {

// An object of the match screen, shown or hidden.
GameObject* screenObject(World& w, const std::string& path) {
    // Each lookup may come back null, and the caller then gets nullptr instead of a crash. A
    // hidden object is still found: the first test takes "WinScreen" through here and then expects
    // it to be inactive.
    GameObject* screen = w.find("MatchScreen");
    Transform* t = screen ? screen->transform()->Find(path) : nullptr;
    return t ? t->gameObject() : nullptr;
}

// A missing object or Text component yields a placeholder naming the path, so a failed comparison
// says which path was wrong.
std::string textOf(World& w, const std::string& path) {
    GameObject* o = screenObject(w, path);
    Text* t = o ? o->GetComponent<Text>() : nullptr;
    return t ? t->text : "<no text at " + path + ">";
}

// The button's object name is "Vote " plus the map name, e.g. "Vote Harbour". Null means the map
// has no button, which the lobby check relies on.
GameObject* voteButton(World& w, const std::string& map) {
    return screenObject(w, "WinScreen/MapVotes/Vote " + map);
}

TEST(ResultPanel, CountdownTextPadsSingleDigits) {
    // 10 and 9 sit on either side of the point where a leading zero becomes necessary.
    const std::pair<int, const char*> cases[] = {
        {10, "00:10"}, {9, "00:09"}, {1, "00:01"}, {0, "00:00"}, {30, "00:30"}};
    for (auto [left, text] : cases)
        EXPECT_EQ(RestartTimer::countdownText(left), text) << left;
}

TEST(ResultPanel, ShowsTheResultAndCountsDownAfreshEveryRound) {
    MatchCluster m(2, LinkConditions{.delayMs = 50, .jitterMs = 20, .lossPercent = 10});
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.seconds(0.5);
    m.menu(0).JoinTeam(0);
    m.menu(1).JoinTeam(1);
    m.seconds(0.5);
    // This single point makes it 0 to 1, so client 0 (team 0) loses round 1 and client 1 wins it.
    // Nobody scores in round 2, which therefore ends as a draw.
    m.menu(1).RaiseTeamScore("Zombie");
    // The pointer is taken once and used in both rounds, so the panel has to be the same object
    // shown and hidden again, not one rebuilt per round.
    GameObject* panel = screenObject(m.world(0), "WinScreen");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->activeInHierarchy()) << "hidden while the round runs";

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(m.cluster.stepUntil([&] { return m.menu(0).roundEnded; }, 62));
        EXPECT_TRUE(panel->activeInHierarchy());
        // Read at the very step the round end is seen. In round 2 this is the check for a fresh
        // count, because round 1 left the text at "00:01".
        EXPECT_EQ(textOf(m.world(0), "WinScreen/RestartTimer"), "00:10");
        m.seconds(1.5);
        EXPECT_EQ(textOf(m.world(0), "WinScreen/WinText"), m.menu(0).winText);
        EXPECT_EQ(m.menu(0).winText, round == 1 ? "Your Team Lost" : "Draw!");
        EXPECT_EQ(textOf(m.world(1), "WinScreen/WinText"), round == 1 ? "Your Team Won!" : "Draw!");
        // 1.5 s and 4 s make 5.5 s since the round end: five whole seconds are gone from 10, and
        // the half second keeps the check away from a tick.
        m.seconds(4);
        EXPECT_EQ(textOf(m.world(0), "WinScreen/RestartTimer"), "00:05");
        // restartCount grows by one per restart, so it equals the loop's round number once this
        // round's restart has happened.
        ASSERT_TRUE(m.cluster.stepUntil([&] { return m.menu(0).restartCount == round; }, 8));
        EXPECT_EQ(textOf(m.world(0), "WinScreen/RestartTimer"), "00:01") << "it stops at 1";
        EXPECT_FALSE(panel->activeInHierarchy()) << "the play view again";
    }
}

TEST(ResultPanel, OneVoteButtonPerMapWithTheRoomsCounts) {
    // The last argument adds an empty scene to the content, so there are three maps to vote for,
    // one of them not part of the shipped set.
    MatchCluster m(3, LinkConditions{.delayMs = 50, .jitterMs = 20, .lossPercent = 10}, 0.02f,
                   [](Content& c) { c.addScene("Harbour", [](GameObject&) {}); });
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.seconds(0.5);
    // The buttons are made when the panel first opens.
    for (int i = 0; i < 3; ++i)
        screenObject(m.world(i), "WinScreen")->SetActive(true);
    m.seconds(0.1);
    // Every map of the content gets its button; the lobby scene does not.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.world(i).findObjectsOfType<VoteForMap>().size(), 3u) << i;
        EXPECT_NE(voteButton(m.world(i), "Warehouse"), nullptr);
        EXPECT_NE(voteButton(m.world(i), "Outskirts"), nullptr);
        EXPECT_NE(voteButton(m.world(i), "Harbour"), nullptr);
        EXPECT_EQ(voteButton(m.world(i), "Main"), nullptr);
    }
    auto click = [&](int i, const std::string& map) {
        World::Scope scope(m.world(i));
        voteButton(m.world(i), map)->GetComponent<Button>()->click();
    };
    auto count = [&](int i, const std::string& map) {
        return textOf(m.world(i), "WinScreen/MapVotes/Vote " + map + "/Count");
    };
    // The tick is switched through its Image's enabled flag, not by hiding the object. The chain
    // has no null checks, so the map must have a button, as checked above.
    auto ticked = [&](int i, const std::string& map) {
        return voteButton(m.world(i), map)
            ->transform()
            ->Find("Tick")
            ->gameObject()
            ->GetComponent<Image>()
            ->enabled();
    };
    click(0, "Warehouse");
    click(1, "Warehouse");
    click(2, "Harbour");
    m.seconds(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(count(i, "Warehouse"), "2") << i;
        EXPECT_EQ(count(i, "Harbour"), "1") << i;
    }
    // Ticks are local while counts are shared: client 0 sees one vote for Harbour but no tick
    // there, since that vote is client 2's.
    EXPECT_TRUE(ticked(0, "Warehouse"));
    EXPECT_FALSE(ticked(0, "Harbour"));
    EXPECT_TRUE(ticked(2, "Harbour"));
    // Changing the vote moves the count.
    click(1, "Harbour");
    m.seconds(1);
    // The total stays at three votes: Warehouse goes from 2 to 1 as Harbour goes from 1 to 2, so
    // the old vote is withdrawn and not merely added to.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(count(i, "Warehouse"), "1") << i;
        EXPECT_EQ(count(i, "Harbour"), "2") << i;
    }
    EXPECT_FALSE(ticked(1, "Warehouse"));
    EXPECT_TRUE(ticked(1, "Harbour"));
    std::string vote;
    // Read through client 2's player list, so the value must have crossed the network and not just
    // be set on the client that voted.
    m.net(2).playerList()[1].get(MatchKeys::Vote, vote);
    EXPECT_EQ(vote, "Harbour") << "the vote is the player's \"Vote\" property";
}

}  // namespace
}  // namespace sk::test
