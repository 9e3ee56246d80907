// The relay's UDP end under hostile traffic over real loopback sockets: connects that never finish,
// more players than slots, datagrams too large for the protocol, and fragmented messages that never
// complete. Legitimate peers keep getting in and through.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/net/udp/EnetSupport.h"
#include "services/relay/udp/RelayLoad.h"
#include "services/relay/udp/UdpPeer.h"

namespace sk::test {
namespace {

// A bare ENet client on a loopback address of its own choosing, driven by hand: it can stop answering
// half-way through a handshake or a message.
class RawClient {
public:
    RawClient(uint16_t relayPort, const char* from = "127.0.0.1") {
        udp::ensureEnet();
        ENetAddress local{};
        enet_address_set_host_ip(&local, from);
        host_ = enet_host_create(&local, 1, udp::kChannelCount, 0, 0);
        ENetAddress to{};
        enet_address_set_host_ip(&to, "127.0.0.1");
        to.port = relayPort;
        peer_ = host_ ? enet_host_connect(host_, &to, udp::kChannelCount, 0) : nullptr;
        if (host_) enet_host_flush(host_);  // the connect goes out; nothing more unless serviced
    }
    ~RawClient() {
        if (host_) enet_host_destroy(host_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool valid() const { return peer_ != nullptr; }
    void service() {
        ENetEvent ev;
        while (enet_host_service(host_, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                connected = false;
                closedWith = static_cast<int>(ev.data);
            }
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        }
    }
    void sendReliable(size_t bytes) {
        std::vector<uint8_t> data(bytes, 0x5A);
        enet_peer_send(peer_, udp::kReliableChannel,
                       enet_packet_create(data.data(), data.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host_);
    }

    bool connected = false;
    int closedWith = -1;

private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

class RelayHostileTraffic : public ::testing::Test {
protected:
    Log log{"relay"};
    std::unique_ptr<UdpServerTransport> server;
    std::vector<TransportEvent> events;

    void open(UdpServerOptions o) {
        o.bind = "127.0.0.1";
        o.port = 0;
        log.setEchoLevel(LogLevel::Off);
        auto t = UdpServerTransport::open(o, &log);
        ASSERT_TRUE(t.ok()) << t.error();
        server = std::move(*t);
    }
    // Services the server and the given clients until pred() holds; the count of rounds is the bound.
    bool until(const std::vector<RawClient*>& clients, const std::function<bool()>& pred, int rounds = 3000) {
        for (int i = 0; i < rounds && !pred(); ++i) {
            server->service(1);
            server->flush();
            server->poll(events);
            for (RawClient* c : clients)
                c->service();
        }
        return pred();
    }
    size_t disconnects() const {
        return static_cast<size_t>(std::count_if(events.begin(), events.end(), [](const TransportEvent& e) {
            return e.kind == TransportEvent::Kind::Disconnected;
        }));
    }
    const UdpServerCounters& counters() const { return server->counters(); }
};

TEST_F(RelayHostileTraffic, UnfinishedHandshakesAreCappedPerAddressAndExpire) {
    UdpServerOptions o;
    o.maxPeers = 8;
    o.maxPendingPerAddress = 3;
    o.handshakeTimeoutMs = 1000;
    open(o);
    // Forty connects from one address that never answer the relay's reply.
    std::vector<std::unique_ptr<RawClient>> halfOpen;
    for (int i = 0; i < 40; ++i)
        halfOpen.push_back(std::make_unique<RawClient>(server->port()));
    until({}, [&] { return counters().droppedConnects >= 37; });
    EXPECT_EQ(server->pendingCount(), 3u);
    EXPECT_GE(counters().droppedConnects, 37u);

    // A player elsewhere is not locked out meanwhile.
    RawClient player(server->port(), "127.0.0.2");
    ASSERT_TRUE(player.valid());
    EXPECT_TRUE(until({&player}, [&] { return player.connected && server->peerCount() == 1; }));

    // The unfinished ones give their slots back, and the address may try again.
    EXPECT_TRUE(until({}, [&] { return server->pendingCount() == 0; }));
    EXPECT_GE(counters().handshakesExpired, 3u);
    RawClient again(server->port());
    EXPECT_TRUE(until({&again, &player}, [&] { return again.connected && server->peerCount() == 2; }));
}

TEST_F(RelayHostileTraffic, AFullRelaySaysSoToTheNextPlayerAndLogsIt) {
    struct Case {
        const char* what;
        size_t maxPeers, maxPerAddress;
        const char* otherAddress;  // a player from here still gets in, or null
    };
    const Case cases[] = {
        {"every slot taken", 2, 64, nullptr},
        {"too many from one address", 8, 2, "127.0.0.3"},
    };
    for (const Case& c : cases) {
        UdpServerOptions o;
        o.maxPeers = c.maxPeers;
        o.maxPeersPerAddress = c.maxPerAddress;
        open(o);
        events.clear();
        RawClient a(server->port()), b(server->port());
        ASSERT_TRUE(until({&a, &b}, [&] { return a.connected && b.connected && server->peerCount() == 2; }))
            << c.what;
        RawClient third(server->port());
        ASSERT_TRUE(until({&a, &b, &third}, [&] { return third.closedWith >= 0; })) << c.what;
        EXPECT_EQ(third.closedWith, static_cast<int>(udp::kRelayFull)) << c.what;
        EXPECT_EQ(udp::closeReason(static_cast<uint32_t>(third.closedWith)), "the relay is full");
        EXPECT_TRUE(log.contains("the relay is full")) << c.what;
        EXPECT_EQ(server->peerCount(), 2u) << c.what;
        EXPECT_EQ(counters().refusedFull, 1u) << c.what;
        if (c.otherAddress) {
            RawClient other(server->port(), c.otherAddress);
            EXPECT_TRUE(until({&a, &b, &other}, [&] { return other.connected; })) << c.what;
        }
        server.reset();
    }
}

TEST_F(RelayHostileTraffic, DatagramsTooLargeForTheProtocolAreDroppedAndTheRoundGoesOn) {
    open({});
    RawClient alice(server->port());
    ASSERT_TRUE(until({&alice}, [&] { return alice.connected && server->peerCount() == 1; }));
    events.clear();

    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    int big = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Few enough to fit the relay's receive buffer together.
    std::vector<uint8_t> junk(20000, 0xEE);
    const size_t sizes[] = {4097, 4200, 9000, 4097, 5000, 20000};
    for (int round = 0; round < 2; ++round)
        for (size_t n : sizes)
            ::sendto(fd, junk.data(), n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
    alice.sendReliable(100);  // queued behind all of them

    // One round reads past every oversized datagram to the message.
    server->service(0);
    server->poll(events);
    EXPECT_EQ(counters().droppedDatagrams, 12u);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const TransportEvent& e) { return e.kind == TransportEvent::Kind::Data; }),
              1);
    EXPECT_EQ(server->peerCount(), 1u);
}

TEST_F(RelayHostileTraffic, UnfinishedFragmentedMessagesExpireAndGiveTheirMemoryBack) {
    UdpServerOptions o;
    o.reassemblyTimeoutMs = 1000;
    open(o);
    RawClient mallory(server->port()), alice(server->port());
    ASSERT_TRUE(until({&mallory, &alice},
                      [&] { return mallory.connected && alice.connected && server->peerCount() == 2; }));
    // The first fragments of a large message, and then silence.
    mallory.sendReliable(200 * 1024);
    ASSERT_TRUE(until({&alice}, [&] { return server->waitingBytes() >= 200 * 1024; }));
    ASSERT_TRUE(until({&alice}, [&] { return disconnects() == 1; }));
    EXPECT_EQ(server->waitingBytes(), 0u);
    EXPECT_EQ(counters().reassemblyDropped, 1u);
    EXPECT_EQ(server->peerCount(), 1u);
    auto gone = std::find_if(events.begin(), events.end(), [](const TransportEvent& e) {
        return e.kind == TransportEvent::Kind::Disconnected;
    });
    EXPECT_NE(gone->reason.find("did not finish"), std::string::npos) << gone->reason;
    // A message that does finish is delivered, however large.
    events.clear();
    alice.sendReliable(100 * 1024);
    EXPECT_TRUE(until({&alice}, [&] {
        return std::any_of(events.begin(), events.end(), [](const TransportEvent& e) {
            return e.kind == TransportEvent::Kind::Data && e.data.size() == 100 * 1024;
        });
    }));
}

TEST_F(RelayHostileTraffic, UnfinishedDataOfAllPeersTogetherIsCapped) {
    UdpServerOptions o;
    o.maxReassemblyBytes = 300 * 1024;
    o.reassemblyTimeoutMs = 600'000;  // only the cap for all peers acts here
    open(o);
    std::vector<std::unique_ptr<RawClient>> clients;
    std::vector<RawClient*> all;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<RawClient>(server->port()));
        all.push_back(clients.back().get());
    }
    ASSERT_TRUE(until(all, [&] { return server->peerCount() == 3; }));
    for (RawClient* c : all)
        c->sendReliable(200 * 1024);
    // Two of the three fit under the cap at most; whoever goes, what is held stays under it.
    ASSERT_TRUE(until(
        {}, [&] { return counters().reassemblyDropped >= 2; }, 500));
    EXPECT_LE(server->waitingBytes(), 300u * 1024);
    EXPECT_EQ(server->peerCount(), 3u - counters().reassemblyDropped);
}

// The load generator's players all come from 127.0.0.1; its relay must not take them for an attack.
TEST(RelayLoadGenerator, MorePlayersFromOneAddressThanTheCapAllGetIn) {
    RelayLoadOptions o;
    o.rooms = 2;
    o.players = 40;
    o.seconds = 0.3;
    o.rate = 5;
    o.clientThreads = 2;
    UdpServerOptions defaults;
    ASSERT_GT(static_cast<size_t>(o.rooms * o.players), defaults.maxPeersPerAddress);
    auto r = runRelayLoad(o);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->players, 80);
    EXPECT_GT(r->reliableExpected, 0u);
    EXPECT_EQ(r->reliableDelivered, r->reliableExpected);
}

}  // namespace
}  // namespace sk::test
