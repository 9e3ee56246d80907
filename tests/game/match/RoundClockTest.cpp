// The round clock: shared "RefTime" and relay clock, the settle wait, the clock text, the round end.
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "support/game/MatchCluster.h"

namespace sk::test {
namespace {

TEST(RoundClock, ClockTextRoundsUpToWholeSeconds) {
    struct Case {
        float remaining;
        const char* text;
    };
    // The seconds are rounded up before they are split: 61.2 becomes 62 and shows "01:02", while
    // 59.01 becomes 60 and shows "01:00". So "00:00" appears only when nothing is left, apart from
    // a full hour: 3600 also shows "00:00", as hours have no place in the text.
    const Case cases[] = {
        {61.2f, "01:02"}, {60.0f, "01:00"},  {59.01f, "01:00"},  {0.4f, "00:01"},
        {0.0f, "00:00"},  {125.0f, "02:05"}, {1799.5f, "30:00"}, {3600.0f, "00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoomMultiplayerMenu::clockText(c.remaining), c.text) << c.remaining;
}

TEST(RoundClock, LateJoinerShowsTheSameRemainingTimeAsTheMaster) {
    MatchCluster m(2, LinkConditions{.delayMs = 40, .jitterMs = 10});
    ASSERT_TRUE(m.cluster.createRoom(0, kRoom, matchRoom("TDM", 1)));
    RoomMultiplayerMenu& master = m.loadMap(0);
    m.seconds(12.5);
    ASSERT_TRUE(m.cluster.joinRoom(1, kRoom));
    RoomMultiplayerMenu& late = m.loadMap(1);
    EXPECT_TRUE(late.hasReferenceTime());
    // The joiner must take the reference from the room. Had it started a clock of its own, the two
    // values would be more than 12 s apart.
    EXPECT_FLOAT_EQ(late.referenceTime, master.referenceTime);
    m.seconds(1);
    // 12.5 s and 1 s of the 60 are gone, which leaves at most about 46.5; the lower bound leaves
    // time for joining and loading.
    EXPECT_GT(master.currentRoundTime, 40);
    EXPECT_LT(master.currentRoundTime, 48);
    EXPECT_NEAR(late.currentRoundTime, master.currentRoundTime, 0.05);
    EXPECT_EQ(late.teamClockText, master.teamClockText);
    EXPECT_EQ(late.dmClockText, late.teamClockText);
}

TEST(RoundClock, SettleWaitKeepsTheClockAtZeroAndNoRoundEnds) {
    // A room whose round ran out long ago: the clock is over the moment it is read, and only the
    // wait keeps the round from ending.
    MatchCluster m(1);
    RoomOptions room = matchRoom("TDM", 1);
    // Set before the map loads, so the master finds a reference already there and has no reason to
    // start a new clock.
    room.customRoomProperties[MatchKeys::RefTime] = -1000.0f;
    ASSERT_TRUE(m.cluster.createRoom(0, kRoom, room));
    RoomMultiplayerMenu& menu = m.loadMap(0);
    // This check at 0.28 s and the next one at 0.34 s lie on either side of the moment the settle
    // wait ends.
    m.seconds(0.28);
    EXPECT_TRUE(menu.delayAction);
    EXPECT_EQ(menu.teamClockText, "00:00");
    EXPECT_FALSE(menu.roundEnded);
    EXPECT_EQ(menu.roundEndCount, 0);
    m.seconds(0.06);
    EXPECT_FALSE(menu.delayAction);
    EXPECT_TRUE(menu.roundEnded);
    EXPECT_EQ(menu.curScreen, 4) << "the result screen";
    EXPECT_FALSE(menu.isPaused);
    // The clock stays at zero during these 2 s, so a round end triggered by the clock alone would
    // be counted again and again.
    m.seconds(2);
    EXPECT_EQ(menu.roundEndCount, 1) << "the round end runs once";
}

TEST(RoundClock, RoundDurationIsReadWithinOneToThirtyMinutes) {
    struct Case {
        std::optional<int32_t> stored;  // none: the room has no "RoundDuration"
        int minutes;
        bool logged;
    };
    // Values outside 1 to 30 go to the nearer limit and are logged; an absent value counts as 30
    // and is logged too. 35'791'395 is the first minute count whose seconds no longer fit an
    // int32_t (times 60 it is 2,147,483,700), so the limit has to be applied before multiplying.
    const Case cases[] = {
        {1, 1, false},        {30, 30, false},          {10, 10, false},        {0, 1, true},
        {-5, 1, true},        {31, 30, true},           {35'791'395, 30, true}, {INT32_MAX, 30, true},
        {INT32_MIN, 1, true}, {std::nullopt, 30, true},
    };
    for (const Case& c : cases) {
        MatchCluster m(1);
        RoomOptions room = matchRoom("TDM", 1);
        // Erased first so that the absent case really has no such property; the other cases then
        // write their own value.
        room.customRoomProperties.erase(MatchKeys::RoundDuration);
        if (c.stored) room.customRoomProperties[MatchKeys::RoundDuration] = *c.stored;
        ASSERT_TRUE(m.cluster.createRoom(0, kRoom, room));
        RoomMultiplayerMenu& menu = m.loadMap(0);
        const std::string label = c.stored ? std::to_string(*c.stored) : "absent";
        EXPECT_EQ(menu.roundDuration, c.minutes) << label;
        EXPECT_EQ(m.world(0).log().contains("RoundDuration"), c.logged) << label;
        m.seconds(1);
        EXPECT_FALSE(menu.roundEnded) << label << ": no round ends in its first second";
        // One second into the round, e.g. 1799 s left for 30 minutes. A wrapped product would show
        // up here.
        EXPECT_NEAR(menu.currentRoundTime, c.minutes * 60 - 1, 0.5) << label;
    }
}

TEST(RoundClock, AMasterChangeWhileAJoinerLoadsKeepsTheRunningRound) {
    MatchCluster m(3, LinkConditions{.delayMs = 40, .jitterMs = 25, .lossPercent = 10});
    ASSERT_TRUE(m.cluster.createRoom(0, kRoom, matchRoom("TDM", 5)));
    RoomMultiplayerMenu& creator = m.loadMap(0);
    m.seconds(1);
    // Client 1 joins and takes its time loading; client 2 joins after it and plays.
    ASSERT_TRUE(m.cluster.joinRoom(1, kRoom));
    ASSERT_TRUE(m.cluster.joinRoom(2, kRoom));
    RoomMultiplayerMenu& player = m.loadMap(2);
    creator.RaiseTeamScore("Soldier");
    creator.RaiseTeamScore("Soldier");
    player.RaiseTeamScore("Zombie");
    m.seconds(20);
    ASSERT_EQ(player.team1Score, 2);
    ASSERT_EQ(player.team2Score, 1);
    // Kept as a plain number, so the later checks do not need the creator's menu after it has
    // left.
    const float refTime = creator.referenceTime;
    // The creator leaves; the longest-present player, still loading, becomes the master.
    m.net(0).LeaveRoom();
    ASSERT_TRUE(m.cluster.stepUntil([&] { return m.net(1).isMasterClient(); }));
    RoomMultiplayerMenu& master = m.loadMap(1);
    m.seconds(2);
    for (RoomMultiplayerMenu* menu : {&master, &player}) {
        EXPECT_FLOAT_EQ(menu->referenceTime, refTime);
        EXPECT_EQ(menu->team1Score, 2);
        EXPECT_EQ(menu->team2Score, 1);
        // 1, 20 and 2 s were stepped, and joining, loading and the master change take a little
        // more: about 24 of the 300 s. A clock restarted by the new master would show close to 300
        // and fail.
        EXPECT_NEAR(menu->currentRoundTime, 5 * 60 - 24, 1.5);
    }
    EXPECT_NEAR(master.currentRoundTime, player.currentRoundTime, 0.1);
    EXPECT_FALSE(m.world(1).log().contains("started it")) << "the new master does not restart the clock";

    // A later change of "RefTime" (a restart) is followed by every client.
    const float restart = static_cast<float>(m.net(1).time());
    m.net(1).SetRoomProperties({{MatchKeys::RefTime, restart}});
    m.seconds(1);
    for (RoomMultiplayerMenu* menu : {&master, &player}) {
        EXPECT_FLOAT_EQ(menu->referenceTime, restart);
        EXPECT_NEAR(menu->currentRoundTime, 5 * 60 - 1, 0.5);
    }
}

TEST(RoundClock, AMasterThatFindsNoRefTimeStartsTheClockOnce) {
    MatchCluster m(2, LinkConditions{.delayMs = 40, .jitterMs = 25, .lossPercent = 10});
    ASSERT_TRUE(m.openRoom("TDM", 1));
    // The creator leaves before its map has loaded: nobody has written "RefTime".
    m.net(1).SetRoomProperties({{MatchKeys::Team1Score, int32_t(3)}});
    RoomMultiplayerMenu& early = m.loadMap(1);
    m.seconds(2);
    EXPECT_FALSE(early.hasReferenceTime()) << "not the master: it waits";
    m.net(0).LeaveRoom();
    ASSERT_TRUE(m.cluster.stepUntil([&] { return m.net(1).isMasterClient(); }));
    // The map loaded while this client was not the master, so it has to notice its new role later
    // and start the clock then, not just at loading.
    m.seconds(2);
    float refTime = 0;
    ASSERT_TRUE(m.net(1).room()->get(MatchKeys::RefTime, refTime));
    EXPECT_FLOAT_EQ(early.referenceTime, refTime);
    // About 58 of the 60 s are left: the round counts from the takeover, and the time spent
    // waiting before it is not deducted.
    EXPECT_GT(early.currentRoundTime, 56);
    EXPECT_LT(early.currentRoundTime, 59);
    EXPECT_NE(early.teamClockText, "00:00");
    EXPECT_EQ(early.team1Score, 0) << "a new round starts with zero scores";
    EXPECT_EQ(m.world(1).log().count("this client started it"), 1u);

    // A late joiner shows the same clock, and the round ends on time.
    const int late = m.cluster.addClient();
    ASSERT_TRUE(m.cluster.connect(late));
    ASSERT_TRUE(m.cluster.joinRoom(late, kRoom));
    RoomMultiplayerMenu& joiner = m.loadMap(late);
    m.seconds(1);
    EXPECT_FLOAT_EQ(joiner.referenceTime, refTime);
    EXPECT_NEAR(joiner.currentRoundTime, early.currentRoundTime, 0.1);
    // With the seconds before it, this goes a few seconds past the end of the one-minute round but
    // not as far as the restart, which would clear roundEnded again.
    m.seconds(60);
    EXPECT_TRUE(early.roundEnded);
    EXPECT_TRUE(joiner.roundEnded);
    EXPECT_EQ(m.world(1).log().count("this client started it"), 1u) << "once";
}

TEST(RoundClock, RunsDownAndEndsTheRoundOnceOnEveryClient) {
    MatchCluster m(2);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    int hookCalls[2] = {0, 0};
    // The counters are shared by reference, but i is copied: the loop variable is gone by the time
    // a hook runs.
    for (int i = 0; i < 2; ++i)
        m.menu(i).onRoundEnd = [&hookCalls, i](RoomMultiplayerMenu&) { ++hookCalls[i]; };
    m.seconds(30);
    EXPECT_NEAR(m.menu(0).currentRoundTime, 30, 0.5);
    EXPECT_EQ(m.menu(0).teamClockText, RoomMultiplayerMenu::clockText(m.menu(0).currentRoundTime));
    EXPECT_FALSE(m.menu(1).roundEnded);
    // 61 s in all, one second past the end, so the zero checked below also means that the
    // remaining time stops there and does not go negative.
    m.seconds(31);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(m.menu(i).roundEnded) << i;
        EXPECT_EQ(m.menu(i).currentRoundTime, 0) << i;
        EXPECT_EQ(m.menu(i).teamClockText, "00:00") << i;
        EXPECT_EQ(hookCalls[i], 1) << i;
    }
}

TEST(RoundClock, WaitsForRefTimeInsteadOfReadingItAsZero) {
    MatchCluster m(2);
    ASSERT_TRUE(m.openRoom("TDM", 1));
    // The second client reaches the map before the master has started the round.
    RoomMultiplayerMenu& early = m.loadMap(1);
    // Far longer than the settle wait, so what holds the round open here is the missing reference
    // and not that wait.
    m.seconds(3);
    EXPECT_FALSE(early.hasReferenceTime());
    EXPECT_EQ(early.currentRoundTime, 0);
    EXPECT_FALSE(early.roundEnded) << "an absent RefTime must not end a round";
    RoomMultiplayerMenu& master = m.loadMap(0);
    m.seconds(1);
    EXPECT_TRUE(early.hasReferenceTime());
    EXPECT_FALSE(early.roundEnded);
    EXPECT_NEAR(early.currentRoundTime, master.currentRoundTime, 0.05);
    // The full minute starts with the master: the 3 s this client waited are not taken from it.
    EXPECT_GT(early.currentRoundTime, 58);
}

TEST(RoundClock, TeamScoresFollowTheRoom) {
    MatchCluster m(2);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.seconds(0.5);
    // Written by the client that did not create the room, and with different values, so a mix-up
    // of the two teams would show in the numbers and in the texts made from them.
    m.net(1).SetRoomProperties({{MatchKeys::Team1Score, int32_t(4)}, {MatchKeys::Team2Score, int32_t(7)}});
    m.seconds(0.5);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(m.menu(i).team1Score, 4);
        EXPECT_EQ(m.menu(i).team2Score, 7);
        EXPECT_EQ(m.menu(i).team1ScoreText, "Soldier: 4");
        EXPECT_EQ(m.menu(i).team2ScoreText, "Zombie: 7");
    }
}

}  // namespace
}  // namespace sk::test
