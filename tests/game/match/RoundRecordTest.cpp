// Every round end counts for the players' own records: one game played on every client that played a
// side, one game won on the side that scored more, and the record stored on the device at once.
#include <gtest/gtest.h>

#include "game/accounts/Authentication.h"
#include "game/accounts/StoredKeys.h"
#include "platform/core/GameObject.h"
#include "platform/store/PlayerPrefs.h"
#include "support/game/MatchCluster.h"

namespace sk::test {
namespace {

TEST(RoundRecord, EachRoundEndCountsAGamePlayedAndTheLeadingTeamsGameWon) {
    MatchCluster m(3);
    ASSERT_TRUE(m.startMatch("TDM", 1));
    for (int i = 0; i < 3; ++i) {
        World::Scope scope(m.world(i));
        m.world(i).createObject("Accounts")->AddComponent<Authentication>();
        Authentication::MyAccount.in(m.world(i)) = Account{.username = "player", .IsGuest = true};
    }
    m.seconds(0.5);
    m.menu(0).JoinTeam(0);
    m.menu(1).JoinTeam(1);  // client 2 only watches
    m.seconds(1);
    m.menu(1).RaiseTeamScore(m.menu(1).team_2.teamName);
    m.seconds(61);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m.menu(i).roundEnded) << i;
    const Account& winner = Authentication::MyAccount.in(m.world(1));
    const Account& loser = Authentication::MyAccount.in(m.world(0));
    const Account& watcher = Authentication::MyAccount.in(m.world(2));
    EXPECT_EQ(winner.gamesPlayed, 1);
    EXPECT_EQ(winner.gamesWon, 1);
    EXPECT_EQ(loser.gamesPlayed, 1);
    EXPECT_EQ(loser.gamesWon, 0);
    EXPECT_EQ(watcher.gamesPlayed, 0);
    // A guest's record goes to the device's keys.
    EXPECT_EQ(m.world(1).system<PlayerPrefs>().getInt(StoredKeys::OldGamesWon), 1);
    EXPECT_EQ(m.world(0).system<PlayerPrefs>().getInt(StoredKeys::OldGamesPlayed), 1);
}

}  // namespace
}  // namespace sk::test
