// The kill feed on the real first map, across clients on a link with delay, jitter and loss: one line
// per kill on every client in the teams' colours, five lines at most for three seconds each, every
// departure announced once (the master's own by his successor), and lines that do not fit their sender
// shown nowhere.
#include <gtest/gtest.h>

#include <algorithm>

#include "NamedMatch.h"
#include "game/accounts/StoredKeys.h"
#include "game/match/MatchKeys.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerNetworkController.h"
#include "game/player/WhoKilledWho.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/gui/GuiService.h"
#include "platform/net/NetworkView.h"
#include "platform/store/PlayerPrefs.h"

namespace sk::test {
namespace {

// The feed sits on the object tagged Network of each client's map. It is looked up again on every
// call, so no reference is kept from one check to the next.
WhoKilledWho& feedOf(World& w) {
    GameObject* network = w.findWithTag("Network");
    WhoKilledWho* f = network ? network->GetComponent<WhoKilledWho>() : nullptr;
    EXPECT_NE(f, nullptr) << w.name();
    return *f;
}

// A line as "killer middleText killed", the way it reads on screen.
std::vector<std::string> linesOf(World& w) {
    // The text is built for exact comparison. A line without a victim ends right after its middle
    // text, so a departure reads "Ann left" with no trailing blank, while a kill reads "Ann killed
    // Bob".
    std::vector<std::string> out;
    for (const auto& l : feedOf(w).whoKillWho)
        out.push_back(l.killed.empty() ? str(l.killer, " ", l.middleText)
                                       : str(l.killer, " ", l.middleText, " ", l.killed));
    return out;
}

// Counts whole-line matches, so a test can tell a line that has not arrived (0) from one announced
// once (1) or twice (2).
size_t countOf(World& w, const std::string& line) {
    const auto lines = linesOf(w);
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

TEST(KillFeed, JoinsAreAnnouncedAndAKillGivesOneLineOnEveryClientInTheTeamsColours) {
    // The second list gives each player's team: 0 comes out as Soldier and 1 as Zombie in the
    // lines expected below.
    NamedMatch f({"Ann", "Bob", "Cid"}, {0, 1, 0}, "TDM", false);
    // The last to load the map is announced to all; every team choice too.
    ASSERT_TRUE(f.m.cluster.stepUntil(
        [&] { return f.everyone([&](int i) { return countOf(f.m.world(i), "Cid joined Soldier") == 1; }); },
        2));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        for (const char* line : {"Ann joined Soldier", "Bob joined Zombie", "Cid joined Soldier"})
            EXPECT_EQ(countOf(f.m.world(i), line), 1u)
                << line << " in " << testing::PrintToString(linesOf(f.m.world(i)));
        // Cid's own feed has six lines in these three seconds and keeps five.
        if (i < 2) {
            EXPECT_EQ(countOf(f.m.world(i), "Cid connected"), 1u);
        }
        // New lines go to the back, so the front is the oldest one still held.
        EXPECT_EQ(feedOf(f.m.world(i)).whoKillWho.front().killerColor, Color(1, 1, 1, 1))
            << "a line without a team is white in team mode";
    }
    // Longer than the three seconds a line lasts, so the join lines are gone and the feed can be
    // expected to hold exactly one line after the kill.
    f.m.seconds(3.5);

    // Must come before the kill, since a character under spawn protection is not a fit victim. The
    // name plate test ends the same protection by hand before it deals damage.
    f.unprotect();
    World& annWorld = f.m.world(0);
    // Read before the kill, because the check below looks for a rise of one and does not assume
    // that the store starts at zero.
    const int storedBefore = annWorld.system<PlayerPrefs>().getInt(StoredKeys::Kills);
    f.kill(0, 1);
    ASSERT_TRUE(f.m.cluster.stepUntil(
        [&] { return f.everyone([&](int i) { return countOf(f.m.world(i), "Ann killed Bob") == 1; }); }, 2))
        << "the line reaches every client";
    // The wait above stops at the first moment every client has the line. This extra second gives
    // a duplicate time to arrive, and the line, lasting three, is still there to be counted.
    f.m.seconds(1);
    // One client's menu serves as the reference for all three feeds, so this also checks that the
    // clients agree on the colours.
    const RoomMultiplayerMenu& rmm = f.m.menu(0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& lines = feedOf(f.m.world(i)).whoKillWho;
        ASSERT_EQ(lines.size(), 1u) << "one line per kill";
        EXPECT_EQ(lines[0].killerColor, rmm.team_1_Color) << "the killer in his team's colour";
        EXPECT_EQ(lines[0].killedColor, rmm.team_2_Color) << "the victim in the other team's";
        // Drawn as three labels, names literally.
        const DisplayList& list = f.m.world(i).system<Gui>().displayList();
        const DrawItem* killer = list.find("Ann", DrawKind::Label);
        ASSERT_NE(killer, nullptr);
        // With rich text off, markup in a player's name is drawn as plain characters and not
        // interpreted.
        EXPECT_FALSE(killer->richText);
        EXPECT_NE(list.find("killed", DrawKind::Label), nullptr);
        EXPECT_NE(list.find("Bob", DrawKind::Label), nullptr);
    }
    EXPECT_EQ(annWorld.system<PlayerPrefs>().getInt(StoredKeys::Kills), storedBefore + 1)
        << "the killer's client counts the kill in the store";
    // Together with the second above this makes 3.5 seconds since the line was on every client,
    // past its three.
    f.m.seconds(2.5);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(feedOf(f.m.world(i)).whoKillWho.empty()) << "a line lasts three seconds, client " << i;
}

TEST(KillFeed, SixKillsInThreeSecondsLeaveTheLastFive) {
    NamedMatch f({"Ann", "Bob"}, {0, 1});
    World& ann = f.m.world(0);
    // The first and sixth sends lie 5 x 0.35 = 1.75 seconds apart, so V1 is pushed out by the cap
    // and has not simply expired. V2 is at most 1.75 + 1 = 2.75 seconds past its sending when the
    // wait below ends, so it must still be there.
    for (int k = 1; k <= 6; ++k) {
        World::Scope scope(ann);
        // What the killer's health component sends on each kill.
        ann.findWithTag("Network")->SendMessage("AddKillNotification", str("V", k));
        f.m.seconds(0.35);
    }
    // V6 is sent last, so once it is on both clients the cap has had its effect. The whole list is
    // then compared, which checks the order, oldest first, as well as the content.
    ASSERT_TRUE(f.m.cluster.stepUntil(
        [&] { return f.everyone([&](int i) { return countOf(f.m.world(i), "Ann killed V6") == 1; }); }, 1));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(linesOf(f.m.world(i)),
                  (std::vector<std::string>{"Ann killed V2", "Ann killed V3", "Ann killed V4",
                                            "Ann killed V5", "Ann killed V6"}))
            << "client " << i;
}

TEST(KillFeed, EveryDepartureIsAnnouncedOnceAlsoTheMastersOwnBySuccessor) {
    NamedMatch f({"Ann", "Bob", "Cid", "Dan"}, {0, 1, 0, 1});
    // Both halves depend on client 0 being the master: he has to announce Dan, and his own leaving
    // is the case that needs a successor.
    ASSERT_TRUE(f.m.net(0).isMasterClient());

    // Dan leaves: the master announces him, once. Dan's own feed is cleared and stops at once (his
    // client goes back to the lobby a moment later).
    {
        // A line is put into Dan's feed first, so that finding it empty later shows it was cleared
        // and not that it never held anything.
        World::Scope scope(f.m.world(3));
        f.m.world(3).findWithTag("Network")->SendMessage("PlayerFellDown", std::string("Dan"));
    }
    ASSERT_TRUE(f.m.cluster.stepUntil([&] { return !feedOf(f.m.world(3)).whoKillWho.empty(); }, 2));
    ASSERT_TRUE(f.m.net(3).LeaveRoom());
    ASSERT_TRUE(f.m.cluster.stepUntil([&] { return !f.m.net(3).inRoom(); }, 2));
    // Leaving may take up to two seconds and this adds two steps. That is less than the three
    // seconds a line lasts, so expiry alone cannot explain an empty feed.
    f.m.cluster.step(2);
    EXPECT_TRUE(feedOf(f.m.world(3)).whoKillWho.empty()) << "leaving the room clears the feed";
    EXPECT_FALSE(feedOf(f.m.world(3)).running());
    ASSERT_TRUE(f.m.cluster.stepUntil(
        [&] { return f.everyone([&](int i) { return i == 3 || countOf(f.m.world(i), "Dan left") == 1; }); },
        2));
    // Time for a second announcement to turn up while the first is still shown, so that a
    // duplicate would be counted.
    f.m.seconds(1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(countOf(f.m.world(i), "Dan left"), 1u) << "client " << i;
    // Lets Dan's line run out, so the feeds start the second half without it.
    f.m.seconds(2.5);

    // The master leaves: the relay names the successor only after the departure, and he announces it.
    ASSERT_TRUE(f.m.net(0).LeaveRoom());
    // Dan is gone, so the successor is client 1 or client 2. The test accepts either.
    ASSERT_TRUE(
        f.m.cluster.stepUntil([&] { return f.m.net(1).isMasterClient() || f.m.net(2).isMasterClient(); }, 2));
    ASSERT_TRUE(f.m.cluster.stepUntil(
        [&] { return countOf(f.m.world(1), "Ann left") == 1 && countOf(f.m.world(2), "Ann left") == 1; }, 2))
        << "the master's departure is announced";
    f.m.seconds(1);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(countOf(f.m.world(i), "Ann left"), 1u) << "once, client " << i;
        // Zero over the whole test: both departure lines passed the check that, in the next test,
        // turns down a departure not sent by the master.
        EXPECT_EQ(feedOf(f.m.world(i)).refusedLines, 0) << "client " << i;
    }
}

TEST(KillFeed, ALineThatDoesNotFitItsSenderIsShownNowhere) {
    // The third name mixes outer blanks, markup and control characters. He is on team 1, so Zombie
    // is his true team and Soldier a false one in the cases below.
    NamedMatch f({"Ann", "Bob", "  <b>Cid</b>\x07\t "}, {0, 1, 1});
    // The forged departure of a player still here comes from client 0. He must be the master, or
    // it would be refused for its sender instead of for the player's presence.
    ASSERT_TRUE(f.m.net(0).isMasterClient());
    struct Forged {
        int from;
        std::vector<std::string> args;  // killer, killed, middleText, teamName
        const char* why;
    };
    // The same raw string he joined with, so that his forged kills fail on the team or the missing
    // victim and not on the name.
    const std::string cid = "  <b>Cid</b>\x07\t ";
    // The rows probe separate rules by kind of line. Rows four and five, for instance, split the
    // departure rule: one comes from a client that is not the master, the other from the master
    // about a player still in the room.
    const std::vector<Forged> cases{
        {2, {"Ann", "Bob", "killed", "Soldier"}, "someone else's kill"},
        {2, {cid, "Ann", "killed", "Soldier"}, "a kill for a team he is not in"},
        {2, {cid, "", "killed", "Zombie"}, "a kill without a victim"},
        {2, {"Bob", "", "left", ""}, "a departure not from the master"},
        {0, {"Bob", "", "left", ""}, "a departure of a player still here"},
        {2, {"Ann", "", "connected", ""}, "someone else's join"},
        {1, {"Bob", "", "won the round", ""}, "a line of no known kind"},
        {1, {"Bob", "Ann", "fell down", ""}, "a fall with a victim"},
        {1, {"", "", "connected", ""}, "no name"},
    };
    for (const Forged& c : cases) {
        World::Scope scope(f.m.world(c.from));
        NetworkView* view = f.m.world(c.from).findWithTag("Network")->GetComponent<NetworkView>();
        // The remote call is made directly, past the methods that would fill in the sender's own
        // name and team. It goes to All, so the sender's own feed has to judge the line too.
        view->RPC("networkAddMessage", RpcTarget::All, c.args[0], c.args[1], c.args[2], c.args[3]);
    }
    // One line that fits, from the player with the unruly name: shown cleaned and literally.
    {
        World::Scope scope(f.m.world(2));
        f.m.world(2).findWithTag("Network")->SendMessage("PlayerFellDown", cid);
    }
    ASSERT_TRUE(f.m.cluster.stepUntil(
        [&] { return f.everyone([&](int i) { return !feedOf(f.m.world(i)).whoKillWho.empty(); }); }, 2));
    // Gives late forged lines time to arrive before the feeds are compared and the refusals
    // counted.
    f.m.seconds(0.5);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(linesOf(f.m.world(i)), std::vector<std::string>{"<b>Cid</b> fell down"});
        // Nine refusals on every client, the sender included. The count shows that the forged
        // lines arrived and were turned down, and were not just lost on the link.
        EXPECT_EQ(feedOf(f.m.world(i)).refusedLines, static_cast<int>(cases.size()));
        const DrawItem* name = f.m.world(i).system<Gui>().displayList().find("<b>Cid</b>", DrawKind::Label);
        ASSERT_NE(name, nullptr);
        EXPECT_FALSE(name->richText);
    }
    // Strings past the caps are cut, never shown whole.
    {
        World::Scope scope(f.m.world(1));
        f.m.world(1).findWithTag("Network")->SendMessage("PlayerJoinedTeam", std::string(500, 'Z'));
    }
    // Two, because Cid's fall is only about half a second old and still on show.
    ASSERT_TRUE(f.m.cluster.stepUntil([&] { return feedOf(f.m.world(0)).whoKillWho.size() == 2; }, 2));
    // Exactly the cap: the 500 characters of the team name end up in the middle text, which is
    // shortened while the line itself is kept.
    EXPECT_EQ(feedOf(f.m.world(0)).whoKillWho.back().middleText.size(), WhoKilledWho::kMaxMiddleChars);
}

TEST(KillFeed, LineColoursFollowTheModeAndTheKillersTeam) {
    // The white flag wins over the other two, so a row that sets it leaves them without effect.
    struct Case {
        std::string mode, team;
        bool killerIsTeam1, killedIsTeam1, white;
    };
    // In TDM the killer takes his team's colour and the victim the other one, and without a team
    // both are white. In DM the team is ignored: "Zombie" and "" both give team_1_Color twice.
    const std::vector<Case> cases{
        {"TDM", "Soldier", true, false, false}, {"TDM", "Zombie", false, true, false},
        {"TDM", "", false, false, true},        {"DM", "Zombie", true, true, false},
        {"DM", "", true, true, false},
    };
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.mode + "/" + c.team);
            World w;
            World::Scope scope(w);
            GameObject* o = w.createObject("Network");
            o->tag = "Network";
            o->AddComponent<NetworkView>();
            auto* rmm = o->AddComponent<RoomMultiplayerMenu>();
            auto* feed = o->AddComponent<WhoKilledWho>();
            w.step(0.02f);
            // Set after the step and just before the line is added, so the colours must come from
            // the mode at the time of the call.
            rmm->gameMode = c.mode;
            // Called directly, without a remote call, so no room and no sender are involved and
            // the colour choice is tested alone.
            feed->addLine("Ann", "Bob", "killed", c.team);
            const auto& l = feed->whoKillWho.back();
            const Color white{1, 1, 1, 1};
            EXPECT_EQ(l.killerColor, c.white           ? white
                                     : c.killerIsTeam1 ? rmm->team_1_Color
                                                       : rmm->team_2_Color);
            EXPECT_EQ(l.killedColor, c.white           ? white
                                     : c.killedIsTeam1 ? rmm->team_1_Color
                                                       : rmm->team_2_Color);
            EXPECT_FALSE(feed->running()) << "outside a room the feed does not run";
        }
    }
}

}  // namespace
}  // namespace sk::test
