// NetworkClient worlds over real loopback UDP: the same client API as on the in-process network.
#include <gtest/gtest.h>

#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"
#include "services/relay/udp/UdpPeer.h"

namespace sk::test {
namespace {

// Hands out UDP connections and keeps sight of them, so a test can make one vanish.
class WatchingConnector final : public Connector {
public:
    WatchingConnector(RelayAddresses a, UdpClientOptions o) : inner_(std::move(a), o) {}
    std::unique_ptr<ClientTransport> open() override { return keep(inner_.open()); }
    // The region is noted before the connection is opened, so the list follows the order of the
    // calls.
    std::unique_ptr<ClientTransport> openFor(const std::string& region) override {
        regions.push_back(region);
        return keep(inner_.openFor(region));
    }
    // Not owned: each pointer is good only while the client that received the transport keeps it.
    // Entries are appended and never removed, so an index always means the same connection.
    std::vector<UdpClientTransport*> opened;
    std::vector<std::string> regions;

private:
    std::unique_ptr<ClientTransport> keep(std::unique_ptr<ClientTransport> t) {
        // The cast is unchecked and relies on inner_ being a UdpConnector. The raw pointer has to
        // be taken here, before ownership passes to the caller.
        opened.push_back(static_cast<UdpClientTransport*>(t.get()));
        return t;
    }
    UdpConnector inner_;
};

class RelayUdpWorlds : public ::testing::Test {
protected:
    // Declared before the relay that is started with it, so it is destroyed after the relay.
    Log log{"relay"};
    std::unique_ptr<RelayServer> relay;
    std::shared_ptr<WatchingConnector> connector;
    std::vector<std::unique_ptr<World>> worlds;
    // Runs parallel to worlds, index for index; a false entry keeps that world from being stepped.
    std::vector<bool> running;

    void start(double peerTimeoutMs) {
        RelayServerOptions o;
        o.udp.peerTimeoutMs = peerTimeoutMs;
        relay = startRelay(log, o);
        ASSERT_NE(relay, nullptr);
        // Only "eu" is listed; every other region goes to the fallback, which is the same relay here.
        RelayAddresses addresses(RelayEndpoint{"127.0.0.1", relay->port()});
        addresses.set("eu", RelayEndpoint{"127.0.0.1", relay->port()});
        // Both worlds share this one connector, so its lists hold the connections of both clients.
        connector = std::make_shared<WatchingConnector>(addresses, UdpClientOptions{});
        for (int i = 0; i < 2; ++i) {
            World::Options wo;
            wo.name = "client" + std::to_string(i);
            auto w = std::make_unique<World>(wo);
            w->log().setEchoLevel(LogLevel::Off);
            w->system<NetworkClient>().setConnector(connector);
            w->system<NetworkClient>().setNickName("Player" + std::to_string(i));
            worlds.push_back(std::move(w));
            running.push_back(true);
        }
    }
    NetworkClient& net(int i) { return worlds[static_cast<size_t>(i)]->system<NetworkClient>(); }
    // Pumps the relay and steps the running worlds in turn on the test's thread. The limit is real
    // time, while each round advances a world by 0.01 whatever the clock says. The last pred()
    // call decides the result, so a condition met just at the deadline still counts.
    bool stepUntil(const std::function<bool()>& pred, double ms = 3000) {
        const double until = udp::monotonicMs() + ms;
        while (!pred() && udp::monotonicMs() < until) {
            relay->pump(2);
            for (size_t i = 0; i < worlds.size(); ++i)
                if (running[i]) worlds[i]->step(0.01f);
        }
        return pred();
    }
};

TEST_F(RelayUdpWorlds, TwoClientsCreateJoinShareAPropertyAndTheMasterPassesOnWhenOneVanishes) {
    // A short peer timeout of 500 ms lets the relay notice the crash well within the wait at the
    // end.
    start(500);
    net(0).Connect("eu", "1.0");
    net(1).Connect("us", "1.0");
    ASSERT_TRUE(stepUntil([&] { return net(0).insideLobby() && net(1).insideLobby(); }));
    // The exact match also shows that each client has opened just one connection so far.
    EXPECT_EQ(connector->regions, (std::vector<std::string>{"eu", "us"}));

    // Regions keep lobbies apart, so both go to "eu" for the room.
    net(1).Disconnect();
    net(1).Connect("eu", "1.0");
    ASSERT_TRUE(stepUntil([&] { return net(1).insideLobby(); }));

    RoomOptions ro;
    ro.maxPlayers = 4;
    ASSERT_TRUE(net(0).CreateRoom("Arena", ro));
    ASSERT_TRUE(stepUntil([&] { return net(0).inRoom(); }));
    ASSERT_TRUE(net(1).JoinRoom("Arena"));
    // Waits for both sides, since the joiner may be in the room before the host's player list
    // shows it.
    ASSERT_TRUE(stepUntil([&] { return net(1).inRoom() && net(0).playerList().size() == 2; }));
    EXPECT_TRUE(net(0).isMasterClient());
    EXPECT_FALSE(net(1).isMasterClient());

    ASSERT_TRUE(net(0).SetRoomProperties({{"Round", int32_t(3)}}));
    ASSERT_TRUE(stepUntil([&] {
        // The room is checked for null and the key for presence first, because at() throws on a
        // missing key while the property is still on its way.
        auto* r = net(1).room();
        return r && r->customProperties.count("Round") &&
               r->customProperties.at("Round") == NetValue(int32_t(3));
    }));
    EXPECT_GT(net(1).GetPing(), -1);

    // Client 0 crashes: no goodbye, its world stops.
    connector->opened[0]->abandon();
    // With its world no longer stepped, client 0 stays silent, and the relay can learn of the loss
    // only through its timeout.
    running[0] = false;
    // Allows more than the default 3000 ms, as the timeout has to pass before client 1 can become
    // master and be alone in the list.
    ASSERT_TRUE(stepUntil([&] { return net(1).isMasterClient() && net(1).playerList().size() == 1; }, 5000));
    EXPECT_TRUE(net(1).inRoom());
    // Tells a timeout apart from an ordinary disconnect, which would also have left client 1
    // alone.
    EXPECT_TRUE(relay->log().contains("timed out"));
}

}  // namespace
}  // namespace sk::test
