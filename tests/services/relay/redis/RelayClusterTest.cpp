// Three `skirmish relay` processes sharing one lobby through a real redis-server, with client worlds
// over loopback UDP: every relay's rooms in each lobby, joins sent on to the holding relay (password
// checked there), names unique across relays, a relay killed outright leaving the lobby within its TTL.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <fstream>

#include "platform/core/World.h"
#include "platform/net/NetTestObjects.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/udp/EnetSupport.h"
#include "platform/net/udp/UdpTransport.h"
#include "support/servers/RedisServer.h"

namespace sk::test {
namespace {

// A UDP port nothing on loopback uses right now.
uint16_t freeUdpPort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

class RelayCluster : public ::testing::Test {
protected:
    static constexpr int kRelays = 3;
    RedisServer redis;
    std::filesystem::path logs = redis.socket().parent_path();
    ChildProcess relays[kRelays];
    uint16_t ports[kRelays] = {};
    std::vector<std::unique_ptr<World>> worlds;

    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        SK_NEED_REDIS(redis);
        for (int i = 0; i < kRelays; ++i) {
            ports[i] = freeUdpPort();
            const std::string port = std::to_string(ports[i]);
            if (i == 2) {
                // The last one as a host would run it: every option from its settings file.
                const auto config = logs / "relay2.toml";
                std::ofstream(config)
                    << "[relay]\nbind = \"127.0.0.1\"\nport = " << port
                    << "\nregions = \"eu\"\ndirectory = \"" << redis.url()
                    << "\"\npublic-address = \"127.0.0.1:" << port << "\"\ndirectory-ttl = 2\ntimeout = 2\n";
                ASSERT_TRUE(relays[i].start({SKIRMISH_EXECUTABLE, "relay", "--config", config.string()},
                                            relayLog(i)));
                continue;
            }
            ASSERT_TRUE(relays[i].start({SKIRMISH_EXECUTABLE, "relay", "--bind", "127.0.0.1", "--port", port,
                                         "--regions", "eu", "--directory", redis.url(), "--public-address",
                                         "127.0.0.1:" + port, "--directory-ttl", "2", "--timeout", "2"},
                                        relayLog(i)));
        }
        for (int i = 0; i < kRelays; ++i)
            ASSERT_TRUE(waitFor([&] {
                return logText(relayLog(i)).find("registering") != std::string::npos;
            })) << logText(relayLog(i));
    }
    void TearDown() override {
        // Those still running stop cleanly: exit status 0, the stop logged with its level.
        for (int i = 0; i < kRelays; ++i) {
            if (!relays[i].running()) continue;
            EXPECT_EQ(relays[i].stop(SIGTERM), 0) << logText(relayLog(i));
            EXPECT_NE(logText(relayLog(i)).find("info: relay: stopped"), std::string::npos);
        }
    }
    std::filesystem::path relayLog(int i) const { return logs / ("relay" + std::to_string(i) + ".log"); }

    // A client world whose region "eu" is served by relay `i`.
    NetworkClient& client(int relay, const std::string& nickname) {
        World::Options wo;
        wo.name = nickname;
        auto w = std::make_unique<World>(wo);
        w->log().setEchoLevel(LogLevel::Off);
        auto& net = w->system<NetworkClient>();
        net.setConnector(std::make_shared<UdpConnector>(
            RelayAddresses(RelayEndpoint{"127.0.0.1", ports[relay]}), UdpClientOptions{2000}));
        net.setNickName(nickname);
        recorder(*w);
        worlds.push_back(std::move(w));
        net.Connect("eu", "1.0");
        return net;
    }
    std::vector<std::string>& events(const NetworkClient& net) {
        for (auto& w : worlds)
            if (&w->system<NetworkClient>() == &net) return journal(*w).lines;
        throw std::logic_error("no such client");
    }
    bool waitFor(const std::function<bool()>& pred, double ms = 8000) {
        const double until = udp::monotonicMs() + ms;
        while (!pred() && udp::monotonicMs() < until) {
            for (auto& w : worlds)
                w->step(0.01f);
            usleep(2000);
        }
        return pred();
    }
    static bool lists(const NetworkClient& net, const std::vector<std::string>& want) {
        std::vector<std::string> got;
        for (auto& r : net.GetRoomList())
            got.push_back(r.name);
        return got == want;
    }
    static bool has(const std::vector<std::string>& lines, const std::string& prefix) {
        return std::any_of(lines.begin(), lines.end(), [&](auto& l) { return l.starts_with(prefix); });
    }
};

TEST_F(RelayCluster, ClientsSeeEveryRelaysRoomsAndJoinThemWhereverTheyAre) {
    NetworkClient& host = client(0, "Host");
    NetworkClient& guest = client(1, "Guest");
    NetworkClient& third = client(2, "Third");
    ASSERT_TRUE(waitFor([&] { return host.insideLobby() && guest.insideLobby() && third.insideLobby(); }));

    RoomOptions ro;
    ro.maxPlayers = 4;
    ro.password = "open sesame";
    ro.customRoomProperties = {{"MapName", std::string("Warehouse")}};
    ro.customRoomPropertiesForLobby = {"MapName"};
    ASSERT_TRUE(host.CreateRoom("Arena", ro));
    ASSERT_TRUE(waitFor([&] { return host.inRoom(); }));
    RoomOptions other;
    other.maxPlayers = 2;
    ASSERT_TRUE(third.CreateRoom("Bunker", other));
    ASSERT_TRUE(waitFor([&] { return third.inRoom(); }));

    // The guest's relay holds neither room, and lists both.
    ASSERT_TRUE(waitFor([&] { return lists(guest, {"Arena", "Bunker"}); }));
    EXPECT_TRUE(guest.GetRoomList()[0].hasPassword);
    EXPECT_EQ(guest.countOfPlayersOnline(), 3);

    // A name held on another relay cannot be taken again.
    NetworkClient& copycat = client(1, "Copycat");
    ASSERT_TRUE(waitFor([&] { return copycat.insideLobby(); }));
    ASSERT_TRUE(copycat.CreateRoom("Arena", other));
    ASSERT_TRUE(waitFor([&] { return has(events(copycat), "create failed"); }));
    EXPECT_FALSE(copycat.inRoom());

    // The wrong password is refused by the holding relay; the right one lets the guest in there.
    ASSERT_TRUE(guest.JoinRoom("Arena", "guess"));
    ASSERT_TRUE(waitFor([&] { return has(events(guest), "join failed"); }));
    EXPECT_FALSE(guest.inRoom());
    ASSERT_TRUE(waitFor([&] { return guest.state() == ClientState::ConnectedToMaster; }));
    ASSERT_TRUE(guest.JoinRoom("Arena", "open sesame"));
    ASSERT_TRUE(waitFor([&] { return guest.inRoom() && host.playerList().size() == 2; }));
    EXPECT_EQ(guest.room()->customProperties.at("MapName"), NetValue(std::string("Warehouse")));
    EXPECT_EQ(guest.playerList().size(), 2u);
    EXPECT_NE(logText(relayLog(1)).find("sent to 127.0.0.1:" + std::to_string(ports[0])), std::string::npos);

    // The host's relay dies outright: its players are disconnected, the others go on, and the room
    // leaves every lobby within the relay's TTL (2 s).
    relays[0].stop(SIGKILL);
    ASSERT_TRUE(
        waitFor([&] { return has(events(host), "disconnected") && has(events(guest), "disconnected"); }));
    ASSERT_TRUE(waitFor([&] { return lists(copycat, {"Bunker"}); }));
    EXPECT_TRUE(third.inRoom());
    // The name is free again.
    ASSERT_TRUE(copycat.CreateRoom("Arena", other));
    ASSERT_TRUE(waitFor([&] { return copycat.inRoom(); }));
}

TEST_F(RelayCluster, WithRedisGoneARelayServesItsOwnRoomsAndReRegistersThem) {
    NetworkClient& host = client(0, "Host");
    NetworkClient& watcher = client(1, "Watcher");
    ASSERT_TRUE(waitFor([&] { return host.insideLobby() && watcher.insideLobby(); }));
    redis.stop();
    ASSERT_TRUE(waitFor([&] { return logText(relayLog(0)).find("unreachable") != std::string::npos; }));
    EXPECT_NE(logText(relayLog(0)).find("warning: relay: lobby directory"), std::string::npos)
        << "a level on the line";
    // Alone, the relay still makes rooms; nobody elsewhere can see them yet.
    RoomOptions ro;
    ro.maxPlayers = 4;
    ASSERT_TRUE(host.CreateRoom("Island", ro));
    ASSERT_TRUE(waitFor([&] { return host.inRoom(); }));
    NetworkClient& local = client(0, "Local");
    ASSERT_TRUE(waitFor([&] { return lists(local, {"Island"}); }));
    EXPECT_TRUE(watcher.GetRoomList().empty());

    ASSERT_TRUE(redis.start().ok());
    ASSERT_TRUE(waitFor([&] { return logText(relayLog(0)).find("reachable again") != std::string::npos; }));
    ASSERT_TRUE(waitFor([&] { return lists(watcher, {"Island"}); }));
    ASSERT_TRUE(watcher.JoinRoom("Island"));
    ASSERT_TRUE(waitFor([&] { return watcher.inRoom() && host.playerList().size() == 2; }));
}

}  // namespace
}  // namespace sk::test
