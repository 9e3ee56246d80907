// The way into a match and back over the real relay on loopback UDP, with three clients that keep their
// profiles in real store files; and a relay that does not answer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LobbyPath.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/StoredKeys.h"
#include "game/match/MatchKeys.h"
#include "platform/net/udp/UdpTransport.h"
#include "platform/store/PlayerPrefs.h"
#include "services/relay/udp/RelayServer.h"
#include "support/TempDir.h"
#include "support/WorldStepper.h"

namespace sk::test {
namespace {

// Runs a real relay and several clients in one process, talking over loopback UDP, with each
// client's settings kept in a profile directory on disk. The fixture's stepUntil takes turns
// between the relay and the worlds, and the LobbyPath objects wait through it. Profiles and worlds
// share one index, so client i always stores in directory i, and a test can reopen that directory
// after its world is gone. Members are destroyed in reverse order: the worlds go before their
// directories, and the relay before its log.
class LobbyOverUdp : public ::testing::Test {
protected:
    Log relayLog{"relay"};
    std::unique_ptr<RelayServer> relay;
    TempDir deviceDir{"skirmish-device"};
    std::vector<std::unique_ptr<TempDir>> profiles;
    std::vector<std::unique_ptr<World>> worlds;

    void SetUp() override {
        RelayServerOptions o;
        o.udp.bind = "127.0.0.1";
        // Port 0 lets the system pick a free port, so runs side by side do not collide; toRelay
        // reads the chosen one back from the running relay.
        o.udp.port = 0;
        relayLog.setEchoLevel(LogLevel::Off);
        auto s = RelayServer::start(std::move(o), relayLog);
        ASSERT_TRUE(s.ok()) << s.error();
        relay = std::move(*s);
    }
    // Every client has its own directory but the same device key file, as if several profiles
    // lived on one machine.
    ProfileLocation profile(size_t i) const { return {profiles[i]->path(), deviceDir / "device.key"}; }
    World& addClient(std::shared_ptr<Connector> connector) {
        const size_t i = worlds.size();
        profiles.push_back(std::make_unique<TempDir>("skirmish-profile"));
        auto w = std::make_unique<World>(World::Options{
            .name = "client" + std::to_string(i), .seed = 10 + i, .content = shippedContent()});
        w->log().setEchoLevel(LogLevel::Off);
        // The profile and the connector are both in place before the world is stored and so before
        // its first step. The profile's directory has to be pushed first, because profile(i) looks
        // it up.
        w->system<PlayerPrefs>().openProfile(profile(i));
        EXPECT_TRUE(w->system<PlayerPrefs>().persistent());
        w->system<NetworkClient>().setConnector(std::move(connector));
        worlds.push_back(std::move(w));
        // The reference stays valid when more clients are added, because the vector moves only the
        // owning pointers and not the worlds.
        return *worlds.back();
    }
    std::shared_ptr<Connector> toRelay() const {
        return std::make_shared<UdpConnector>(RelayAddresses(RelayEndpoint{"127.0.0.1", relay->port()}));
    }
    bool stepUntil(const std::function<bool()>& pred, double seconds) {
        // The limit is simulated time, counted in frames of kDt, not time on the clock. The
        // predicate is tested before each frame and once more at the end, so a condition met by
        // the last frame still counts.
        for (int f = 0; f < static_cast<int>(seconds / kDt) && !pred(); ++f) {
            relay->pump(1);
            for (auto& w : worlds)
                w->step(kDt);
        }
        return pred();
    }
    LobbyPath client(size_t i) {
        return LobbyPath{*worlds[i],
                         [this](const std::function<bool()>& p, double s) { return stepUntil(p, s); }};
    }
};

TEST_F(LobbyOverUdp, ThreeClientsFromFreshProfilesIntoOneMatchAndBackToTheLobby) {
    for (int i = 0; i < 3; ++i)
        addClient(toRelay());
    LobbyPath a = client(0), b = client(1), c = client(2);

    ASSERT_TRUE(a.reachLobby("us"));
    EXPECT_EQ(a.menu()->regionConnected, "USA");
    ASSERT_TRUE(a.create("Base", "hunter2"));
    ASSERT_TRUE(a.reachMap());
    const NetRoom& room = *a.net().room();
    EXPECT_EQ(room.name, "Base: TDM");
    EXPECT_EQ(room.maxPlayers, 8);
    // (The relay keeps a listed "Password" out of the room's properties altogether.)
    if (auto it = room.customProperties.find(MatchKeys::Password); it != room.customProperties.end()) {
        EXPECT_EQ(it->second, NetValue(std::string()));
    }
    EXPECT_EQ(room.propertiesListedInLobby,
              (std::vector<std::string>{"MapName", "RoundDuration", "GameMode", "Password", "Version"}));
    ASSERT_TRUE(a.chooseTeam(0));
    // Copied now, because B looks for an object with this name in its own world below, which shows
    // that A's player has appeared there.
    const std::string aName = a.net().nickName();
    EXPECT_EQ(aName, Authentication::MyAccount.in(a.world).username);

    ASSERT_TRUE(b.reachLobby("us"));
    ASSERT_TRUE(b.stepUntil([&] { return b.listed("Base: TDM"); }, 3));
    ASSERT_TRUE(b.join("Base: TDM", "hunter2"));
    ASSERT_TRUE(b.reachMap());
    ASSERT_TRUE(b.stepUntil([&] { return b.world.find(aName) != nullptr; }, 3));
    ASSERT_TRUE(b.chooseTeam(1));
    ASSERT_TRUE(c.reachLobby("us"));
    ASSERT_TRUE(c.join("Base: TDM", "hunter2"));
    ASSERT_TRUE(c.reachMap());
    ASSERT_TRUE(a.stepUntil([&] { return a.net().playerList().size() == 3; }, 3));

    // Taken before leaving, since the scene was already loaded on the way in; only the difference
    // counts.
    const size_t mainLoads = a.loadsOf(SceneNames::Main);
    {
        World::Scope scope(a.world);
        a.match()->LeaveRoom();
    }
    ASSERT_TRUE(
        a.stepUntil([&] { return a.scene() == SceneNames::Main && a.net().isMessageQueueRunning; }, 5));
    // Keeps running for two full seconds after the return, so that a second, late load of the
    // lobby scene would show up in the count.
    a.stepUntil([] { return false; }, 2);
    EXPECT_EQ(a.loadsOf(SceneNames::Main), mainLoads + 1);

    // B leaves as well and opens a room of its own; A's list shows it within a second.
    {
        World::Scope scope(b.world);
        b.match()->LeaveRoom();
    }
    ASSERT_TRUE(b.stepUntil([&] { return b.scene() == SceneNames::Main && b.net().insideLobby(); }, 5));
    ASSERT_TRUE(b.create("Second"));
    ASSERT_TRUE(b.stepUntil([&] { return b.net().inRoom(); }, 3));
    EXPECT_TRUE(a.stepUntil([&] { return a.listed("Second: TDM"); }, 1.0));

    // What A's profile holds once the application has closed.
    const std::string guest = Authentication::MyAccount.in(a.world).username;
    // Destroys the worlds as closing the application would. The paths a, b and c refer to them and
    // must not be used from here on, which is why the guest name was copied first.
    worlds.clear();
    World again(World::Options{.content = shippedContent()});
    again.log().setEchoLevel(LogLevel::Off);
    again.system<PlayerPrefs>().openProfile(profile(0));
    const PlayerPrefs& stored = again.system<PlayerPrefs>();
    EXPECT_EQ(stored.getString(StoredKeys::GuestName), guest);
    // The stored name is the one the player typed, without the mode that the room's full name
    // "Base: TDM" carries.
    EXPECT_EQ(stored.getString(StoredKeys::RoomName), "Base");
    EXPECT_EQ(stored.getInt(StoredKeys::GamePlays), 1);
    EXPECT_EQ(stored.getInt(StoredKeys::FirstTime), 1);
    EXPECT_EQ(stored.getInt(StoredKeys::LoadoutSlot(0)), -1);
}

TEST_F(LobbyOverUdp, AnUnreachableRelayClosesTheConnectingPopupWithinTheTimeoutAndSaysWhy) {
    // A port nobody answers on: the relay's, after it has gone.
    const uint16_t port = relay->port();
    relay.reset();
    World& w = addClient(std::make_shared<UdpConnector>(RelayAddresses(RelayEndpoint{"127.0.0.1", port}),
                                                        UdpClientOptions{.timeoutMs = 1500}));
    // This path steps by the real clock. The connection's timeout is given in milliseconds, and
    // frames run without pause could use up the simulated seconds before it expires; the fixture's
    // stepUntil would also pump the relay, which is gone.
    LobbyPath a{w, [&](const std::function<bool()>& p, double s) {
                    const double until = udp::monotonicMs() + s * 1000;
                    while (!p() && udp::monotonicMs() < until) {
                        w.step(kDt);
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    return p();
                }};
    // Takes the steps of reachLobby one at a time, because that helper waits for the lobby scene,
    // which is not reached here.
    w.scenes().loadScene(SceneNames::Login);
    ASSERT_TRUE(a.stepUntil([&] { return a.menu() && a.menu()->started(); }, 1));
    {
        World::Scope scope(w);
        AccountUtility::GenerateGuest(w);
        a.menu()->JoinRegionEU();
    }
    EXPECT_TRUE(a.popupShows(ConnectMenu::kConnecting));
    // The connection's own timeout, with time to spare.
    EXPECT_TRUE(a.stepUntil([&] { return !a.popupShows(ConnectMenu::kConnecting); }, 6));
    // The popup stays open with a new text: the failure replaces the connecting message and names
    // the region.
    EXPECT_TRUE(a.popupShows("Could not connect to region Europe"));
    EXPECT_FALSE(a.net().connected());
    EXPECT_EQ(a.scene(), SceneNames::Login);
}

}  // namespace
}  // namespace sk::test
