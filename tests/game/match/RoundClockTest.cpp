// The round clock: shared "RefTime" and relay clock, the settle wait, the clock text, the round end.
#include <gtest/gtest.h>

#include "MatchCluster.h"

namespace sk::test {
namespace {

TEST(RoundClock, ClockTextRoundsUpToWholeSeconds) {
    struct Case {
        float remaining;
        const char* text;
    };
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
    EXPECT_FLOAT_EQ(late.referenceTime, master.referenceTime);
    m.seconds(1);
    EXPECT_GT(master.currentRoundTime, 40);
    EXPECT_LT(master.currentRoundTime, 48);
    EXPECT_NEAR(late.currentRoundTime, master.currentRoundTime, 0.05);
    EXPECT_EQ(late.teamClockText, master.teamClockText);
    EXPECT_EQ(late.dmClockText, late.teamClockText);
}

TEST(RoundClock, SettleWaitKeepsTheClockAtZeroAndNoRoundEnds) {
    // A zero-minute round is over the moment the clock is read: only the wait keeps it from ending.
    MatchCluster m(1);
    ASSERT_TRUE(m.cluster.createRoom(0, kRoom, matchRoom("TDM", 0)));
    RoomMultiplayerMenu& menu = m.loadMap(0);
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
    m.seconds(2);
    EXPECT_EQ(menu.roundEndCount, 1) << "the round end runs once";
}

TEST(RoundClock, RunsDownAndEndsTheRoundOnceOnEveryClient) {
    MatchCluster m(2);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    int hookCalls[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        m.menu(i).onRoundEnd = [&hookCalls, i](RoomMultiplayerMenu&) { ++hookCalls[i]; };
    m.seconds(30);
    EXPECT_NEAR(m.menu(0).currentRoundTime, 30, 0.5);
    EXPECT_EQ(m.menu(0).teamClockText, RoomMultiplayerMenu::clockText(m.menu(0).currentRoundTime));
    EXPECT_FALSE(m.menu(1).roundEnded);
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
    m.seconds(3);
    EXPECT_FALSE(early.hasReferenceTime());
    EXPECT_EQ(early.currentRoundTime, 0);
    EXPECT_FALSE(early.roundEnded) << "an absent RefTime must not end a round";
    RoomMultiplayerMenu& master = m.loadMap(0);
    m.seconds(1);
    EXPECT_TRUE(early.hasReferenceTime());
    EXPECT_FALSE(early.roundEnded);
    EXPECT_NEAR(early.currentRoundTime, master.currentRoundTime, 0.05);
    EXPECT_GT(early.currentRoundTime, 58);
}

TEST(RoundClock, TeamScoresFollowTheRoom) {
    MatchCluster m(2);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    m.seconds(0.5);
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
