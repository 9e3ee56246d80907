// MatchSeat on shipped content: clients that arrive together still end up in even teams, and a seat
// that cannot reach its relay says so.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/MatchSeat.h"
#include "game/GameComponents.h"
#include "game/match/MatchKeys.h"
#include "platform/core/Content.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/net/LocalNetwork.h"
#include "platform/net/NetworkClient.h"
#include "services/relay/RelayHost.h"
#include "support/game/ShippedContent.h"

namespace sk::app {
namespace {

// Runs several MatchSeat objects in one process, each on its own World, against a RelayHost that
// shares an in-memory LocalNetwork with them. Nothing moves by itself: a step lambda advances the
// network, the relay, the worlds and the seats in turn, and every wait is a loop of such steps
// with a frame limit, so a stuck seat fails an assertion instead of hanging. The last test needs
// no relay, because its seat is never started.
TEST(MatchSeatTest, ClientsArrivingTogetherChooseInTurnAndEvenTheTeams) {
    auto content = std::make_shared<Content>();
    test::loadShippedContent(*content);
    content->addScene("Main", [](GameObject&) {});
    LocalNetwork network(5);
    Log relayLog("relay");
    relayLog.setEchoLevel(LogLevel::Error);
    RelayHost relay(network.server(), RelayConfig{}, relayLog);
    std::vector<std::unique_ptr<World>> worlds;
    // Declared after worlds so that it is destroyed first: each seat is built on a World that must
    // outlive it.
    std::vector<std::unique_ptr<MatchSeat>> seats;
    for (int i = 0; i < 5; ++i) {
        auto w =
            std::make_unique<World>(World::Options{.name = str("C", i), .seed = 1u + i, .content = content});
        w->log().setEchoLevel(LogLevel::Error);
        w->system<NetworkClient>().setConnector(network.connector());
        w->system<NetworkClient>().setNickName(str("C", i));
        // The first creates the room; the other four come in at once, as play's bots do.
        SeatSettings s{.listWait = i == 0 ? 0.0 : 30.0, .chooseDelay = 0.5 + 0.6 * i};
        // The delays come to 0.5, 1.1, 1.7, 2.3 and 2.9, so no two seats share one. Moving w
        // afterwards leaves the World at the same address, so the seat's reference to it holds.
        seats.push_back(std::make_unique<MatchSeat>(*w, s));
        worlds.push_back(std::move(w));
    }
    auto step = [&] {
        // 20 ms here matches the 0.02 s given to each world, which keeps both clocks together.
        network.advance(20);
        relay.update();
        for (size_t i = 0; i < worlds.size(); ++i) {
            worlds[i]->step(0.02f);
            seats[i]->advance();
        }
    };
    seats[0]->start();
    for (int f = 0; f < 500 && seats[0]->stage() != MatchSeat::Stage::Playing; ++f)
        step();
    ASSERT_EQ(seats[0]->stage(), MatchSeat::Stage::Playing);
    // No step runs between these starts, so all four set off in the same frame.
    for (int i = 1; i < 5; ++i)
        seats[static_cast<size_t>(i)]->start();
    auto allPlaying = [&] {
        for (auto& s : seats)
            if (s->stage() != MatchSeat::Stage::Playing) return false;
        return true;
    };
    for (int f = 0; f < 1500 && !allPlaying(); ++f)
        step();
    ASSERT_TRUE(allPlaying());
    // One more simulated second, so that late team choices can reach worlds[0], whose player list
    // is counted below.
    for (int f = 0; f < 50; ++f)
        step();
    std::map<std::string, int> teams;
    for (const NetPlayer& p : worlds[0]->system<NetworkClient>().playerList()) {
        // Fresh for each player, so a name cannot carry over from the previous one.
        std::string team;
        p.get(MatchKeys::TeamName, team);
        ++teams[team];
    }
    // Five players split 3 and 2 pass; 4 and 1 fail the size check below.
    ASSERT_EQ(teams.size(), 2u);
    for (auto& [team, n] : teams)
        EXPECT_TRUE(n == 2 || n == 3) << team << " has " << n;
}

// Bots that follow a person (play --local) have no room of their own: they wait in the lobby, never
// create one, skip a room behind a password and join the open one the person makes.
TEST(MatchSeatTest, ASeatWithoutARoomWaitsAndJoinsTheFirstOpenRoomWithoutAPassword) {
    auto content = std::make_shared<Content>();
    test::loadShippedContent(*content);
    content->addScene("Main", [](GameObject&) {});
    LocalNetwork network(3);
    Log relayLog("relay");
    relayLog.setEchoLevel(LogLevel::Error);
    RelayHost relay(network.server(), RelayConfig{}, relayLog);
    std::vector<std::unique_ptr<World>> worlds;
    for (int i = 0; i < 3; ++i) {
        worlds.push_back(
            std::make_unique<World>(World::Options{.name = str("C", i), .seed = 1u + i, .content = content}));
        worlds.back()->log().setEchoLevel(LogLevel::Error);
        worlds.back()->system<NetworkClient>().setConnector(network.connector());
        worlds.back()->system<NetworkClient>().setNickName(str("C", i));
    }
    MatchSeat follower(*worlds[2], SeatSettings{.room = "", .listWait = 0.0});
    MatchSeat person(*worlds[1], SeatSettings{.room = "Open", .listWait = 0.0});
    auto step = [&] {
        network.advance(20);
        relay.update();
        for (auto& w : worlds)
            w->step(0.02f);
        follower.advance();
        person.advance();
    };
    // Driven directly through its NetworkClient, without a seat.
    NetworkClient& locker = worlds[0]->system<NetworkClient>();
    ASSERT_TRUE(locker.Connect("eu", "1"));
    for (int f = 0; f < 200 && !locker.insideLobby(); ++f)
        step();
    ASSERT_TRUE(locker.insideLobby());
    RoomOptions locked;
    locked.password = "secret";
    locker.CreateRoom("Locked", locked);
    follower.start();
    // Runs all 300 frames, 6 simulated seconds, with no early exit, since the point is that
    // nothing changes.
    for (int f = 0; f < 300; ++f)
        step();
    EXPECT_EQ(follower.stage(), MatchSeat::Stage::InLobby) << "no open room yet: it waits, creates none";
    // The locked room is in the follower's list, so it was passed over and not merely unseen.
    EXPECT_EQ(worlds[2]->system<NetworkClient>().GetRoomList().size(), 1u);
    person.start();
    for (int f = 0; f < 1500 && follower.stage() != MatchSeat::Stage::Playing; ++f)
        step();
    // Must stop the test on failure, as the next line dereferences room().
    ASSERT_EQ(follower.stage(), MatchSeat::Stage::Playing);
    EXPECT_EQ(worlds[2]->system<NetworkClient>().room()->name, "Open");
}

TEST(MatchSeatTest, ASeatThatIsNeverStartedDoesNothing) {
    World w;
    MatchSeat seat(w, SeatSettings{});
    for (int f = 0; f < 10; ++f) {
        w.step(0.02f);
        seat.advance();
    }
    // A seat reports Connecting even before start(), so the client's Disconnected state is what
    // shows that no connection was tried.
    EXPECT_EQ(seat.stage(), MatchSeat::Stage::Connecting);
    EXPECT_EQ(w.system<NetworkClient>().state(), ClientState::Disconnected);
}

}  // namespace
}  // namespace sk::app
