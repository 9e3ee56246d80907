// The relay over real loopback UDP, spoken to message by message: rooms, properties, calls and
// streams between three peers, timeouts both ways, and peers that misbehave.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "services/relay/udp/UdpPeer.h"

namespace sk::test {
namespace {

// Runs a relay and its clients in one thread over loopback and checks what each side receives,
// logs and closes. A test usually calls start(), adds clients with peer(), brings them into a room
// with enter(), then sends messages and waits in until(), which pumps the relay and the clients
// together. Nothing moves between those waits, so a check on an inbox belongs after one. The relay
// holds on to the fixture's log, which is declared first and so destroyed last. Misbehaving
// clients come from a table whose rows run through one shared scenario.
class RelayUdp : public ::testing::Test {
protected:
    Log log{"relay"};
    std::unique_ptr<RelayServer> relay;
    std::vector<std::unique_ptr<UdpPeer>> peers;

    // The new relay is built before the assignment destroys the old one, so for a moment both
    // exist; that works because startRelay() takes a free port each time.
    void start(RelayServerOptions o = {}) { relay = startRelay(log, std::move(o)); }
    // Needs start() first, since it reads the relay's port. The returned reference survives later
    // calls: when the vector grows it moves the pointers, not the peers.
    UdpPeer& peer(UdpClientOptions o = {}) {
        peers.push_back(std::make_unique<UdpPeer>(relay->port(), o));
        return *peers.back();
    }
    std::vector<UdpPeer*> all() {
        std::vector<UdpPeer*> v;
        for (auto& p : peers)
            v.push_back(p.get());
        return v;
    }
    // The peer list is taken afresh on each call, so peers added since the last wait are pumped
    // too.
    bool until(const std::function<bool()>& pred, double ms = 3000) {
        return pumpUntil(relay.get(), all(), pred, ms);
    }

    // Hello, lobby, then the room (created when `create`); returns the actor number, 0 on failure.
    int enter(UdpPeer& p, const std::string& nick, const std::string& room, bool create) {
        // Nothing waits for the connection or for replies in between: the three messages go out
        // back to back and only the final JoinComplete is awaited. Call it once per peer, because
        // an old JoinComplete in the inbox would end the wait immediately.
        p.send(Hello{netlimits::kProtocolVersion, "1.0", "eu", nick});
        p.send(JoinLobby{});
        if (create)
            p.send(CreateRoom{room, 4, true, true, {{"MapName", std::string("Dust")}}, {"MapName"}, ""});
        else
            p.send(JoinRoom{room, ""});
        if (!until([&] { return p.count<JoinComplete>() > 0; })) {
            ADD_FAILURE() << nick << " did not get into room " << room;
            return 0;
        }
        // Relies on RoomJoined having arrived by the time JoinComplete is there; back() on an
        // empty list would be undefined.
        return p.got<RoomJoined>().back().actorNumber;
    }
    // Looks into the relay's own state instead of a client's view. The key must match the region
    // and version that enter() puts in its Hello; the result is null once the room is gone.
    const RelayRoom* arena() { return relay->relay().findRoom(Relay::lobbyKey("eu", "1.0"), "Arena"); }
};

TEST_F(RelayUdp, ThreePeersSharePropertiesCallsAndStreams) {
    start();
    auto& alice = peer();
    auto& bob = peer();
    auto& carol = peer();
    const int a = enter(alice, "Alice", "Arena", true);
    const int b = enter(bob, "Bob", "Arena", false);
    const int c = enter(carol, "Carol", "Arena", false);
    // Actor numbers follow the order of joining, and the checks below depend on it.
    ASSERT_EQ(a, 1);
    ASSERT_EQ(b, 2);
    ASSERT_EQ(c, 3);
    ASSERT_NE(arena(), nullptr);
    EXPECT_EQ(arena()->players.size(), 3u);
    EXPECT_TRUE(relay->log().contains("created in eu/1.0"));
    EXPECT_TRUE(relay->log().contains("connected from 127.0.0.1:"));

    // A room property written by Alice reaches the other two.
    alice.send(SetProperties{0, {{"Score", int32_t(5)}}, {}});
    // Actor number 0 stands for the room itself. The first message carrying Score decides the
    // result, so this suits a property that is written once.
    auto scoreSeen = [](UdpPeer& p) {
        for (auto& m : p.got<PropertiesChanged>())
            if (m.actorNumber == 0 && m.properties.count("Score"))
                return m.properties.at("Score") == NetValue(int32_t(5));
        return false;
    };
    ASSERT_TRUE(until([&] { return scoreSeen(bob) && scoreSeen(carol); }));

    // Bob's object, a call on it to the others, and its stream.
    const int32_t view = b * netlimits::kViewsPerActor + 1;
    // Bob is actor 2, so his view id is 2 * kViewsPerActor + 1, inside the block of ids belonging
    // to his number.
    bob.send(Instantiate{view, "Tank", {1, 2, 3}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}});
    ASSERT_TRUE(
        until([&] { return alice.count<ObjectCreated>() == 1 && carol.count<ObjectCreated>() == 1; }));
    bob.send(RpcCall{view, "Fire", RpcTarget::Others, 0, {NetValue(int32_t(7))}});
    ASSERT_TRUE(until([&] { return alice.count<RpcDelivered>() == 1 && carol.count<RpcDelivered>() == 1; }));
    EXPECT_EQ(alice.got<RpcDelivered>()[0].method, "Fire");
    EXPECT_EQ(alice.got<RpcDelivered>()[0].senderActor, b);
    // The epoch arrives with the object's creation, and the stream entries below have to carry it
    // along with the view id.
    const int32_t epoch = alice.got<ObjectCreated>()[0].epoch;

    auto streamed = [&](UdpPeer& p) {
        for (auto& s : p.got<StreamBundle>())
            for (auto& e : s.entries)
                if (e.viewId == view && e.values == std::vector<NetValue>{NetValue(3.5)}) return true;
        return false;
    };
    // Streams are unreliable: sent again each round until both have seen one.
    const double until_ = udp::monotonicMs() + 3000;
    // The loop has its own deadline because each pass must send as well as pump. At 20 ms a pass,
    // three seconds allow about 150 attempts.
    while (!(streamed(alice) && streamed(carol)) && udp::monotonicMs() < until_) {
        bob.send(StreamUpdate{{StreamEntry{view, epoch, {NetValue(3.5)}}}}, Delivery::Unreliable);
        // A condition that never holds turns until() into plain pumping for the given time.
        until([] { return false; }, 20);
    }
    EXPECT_TRUE(streamed(alice));
    EXPECT_TRUE(streamed(carol));
    EXPECT_FALSE(streamed(bob)) << "an owner is not sent its own stream";
    // RpcTarget::Others leaves out the caller, so Bob gets no copy of his own call.
    EXPECT_EQ(bob.count<RpcDelivered>(), 0u);
    EXPECT_EQ(bob.count<Refused>(), 0u);
}

// With the options as shipped, the relay drops a peer that falls silent once it has answered nothing for
// ten seconds of the transports' clock, which the test moves by hand in small steps; a peer that keeps
// answering under the same clock stays.
TEST_F(RelayUdp, ASilentPeerIsDroppedAfterTheDefaultTimeout) {
    start();
    auto& alice = peer();
    auto& bob = peer();
    ASSERT_EQ(enter(alice, "Alice", "Arena", true), 1);
    ASSERT_EQ(enter(bob, "Bob", "Arena", false), 2);
    // Releasing the clock in a destructor matters because a failing ASSERT returns from the test
    // early, and the driven clock would otherwise leak into the tests that follow. The peers enter
    // the room before this point, under the normal clock.
    struct DrivenClock {
        DrivenClock() { udp::driveClock(); }
        ~DrivenClock() { udp::releaseClock(); }
    } clock;
    const double silentFrom = udp::libraryClockMs();
    // Alice goes quiet without a goodbye, so the relay can only find out by timing out.
    alice.transport().abandon();
    constexpr double kStepMs = 50;
    double droppedAt = -1;
    // At 50 ms a step the 30 seconds are at most 600 steps. With 3 ms of real pumping in each,
    // even a failing run takes only about two seconds.
    while (droppedAt < 0 && udp::libraryClockMs() - silentFrom < 30'000) {
        udp::advanceClock(kStepMs);
        // Everyone still talking answers within the step (real loopback, a few milliseconds).
        until([] { return false; }, 3);
        // Bob's PlayerLeft marks the drop, so the measured time is rounded up to the step in which
        // he hears of it.
        if (bob.count<PlayerLeft>() > 0) droppedAt = udp::libraryClockMs() - silentFrom;
    }
    ASSERT_GE(droppedAt, 0) << "Alice was never dropped";
    // Never before ten seconds without an answer; the transport checks an unanswered packet at its
    // resend times, which back off, so the drop may come up to one back-off later.
    EXPECT_GE(droppedAt, 10'000);
    EXPECT_LE(droppedAt, 20'000);
    EXPECT_EQ(bob.got<PlayerLeft>()[0].actorNumber, 1);
    EXPECT_TRUE(relay->log().contains("disconnected: timed out"));
    ASSERT_NE(arena(), nullptr);
    EXPECT_EQ(arena()->players.size(), 1u);
    EXPECT_TRUE(bob.up) << "a peer that answers is kept under the same clock";
    EXPECT_FALSE(bob.closed);
}

// The first stats lines may be written before Alice is in her room; the wait goes on until a later
// one shows both counts at 1.
TEST_F(RelayUdp, StatsLineCountsPeersRoomsAndMessages) {
    RelayServerOptions o;
    o.statsIntervalMs = 150;
    start(o);
    auto& alice = peer();
    ASSERT_EQ(enter(alice, "Alice", "Arena", true), 1);
    ASSERT_TRUE(until([&] { return relay->log().contains("relay: stats: peers 1, rooms 1, messages in "); }));
    EXPECT_TRUE(relay->log().contains("listening on UDP 127.0.0.1:"));
}

// The same silence as in the default-timeout test, but with a 500 ms limit on the real clock.
// Alice created the room and was its master, so her removal must also hand that role to Bob.
TEST_F(RelayUdp, VanishedPeerIsRemovedAfterTheTimeoutAndTheMasterPassesOn) {
    RelayServerOptions o;
    o.udp.peerTimeoutMs = 500;
    start(o);
    auto& alice = peer();
    auto& bob = peer();
    ASSERT_EQ(enter(alice, "Alice", "Arena", true), 1);
    ASSERT_EQ(enter(bob, "Bob", "Arena", false), 2);
    alice.transport().abandon();
    auto masterIsBob = [&] {
        for (auto& m : bob.got<MasterChanged>())
            if (m.actorNumber == 2) return true;
        return false;
    };
    ASSERT_TRUE(until([&] { return masterIsBob() && bob.count<PlayerLeft>() == 1; }, 5000));
    EXPECT_EQ(bob.got<PlayerLeft>()[0].actorNumber, 1);
    EXPECT_TRUE(relay->log().contains("disconnected: timed out"));
    ASSERT_NE(arena(), nullptr);
    EXPECT_EQ(arena()->players.size(), 1u);
    EXPECT_TRUE(bob.up);
}

TEST_F(RelayUdp, UnreachableRelayEndsInDisconnected) {
    uint16_t port = 0;
    {
        // Starting a relay and destroying it at the end of this block yields a port that was free
        // a moment ago and has no listener now.
        Log quiet;
        auto gone = startRelay(quiet);
        ASSERT_NE(gone, nullptr);
        port = gone->port();
    }
    // This peer is built directly, not through peer(), because the fixture has no relay here to
    // take a port from.
    UdpPeer p(port, UdpClientOptions{300});
    ASSERT_TRUE(pumpUntil(
        nullptr, {&p}, [&] { return p.closed; }, 5000));
    EXPECT_FALSE(p.up);
    EXPECT_NE(p.closeReason.find("could not reach the relay at 127.0.0.1:"), std::string::npos)
        << p.closeReason;
    EXPECT_FALSE(p.transport().connected());
}

// The relay object stays alive with its socket open but is not pumped. Since Alice was connected
// before, the reason differs from that of a relay never reached.
TEST_F(RelayUdp, SilentRelayEndsInDisconnected) {
    start();
    auto& alice = peer(UdpClientOptions{400});
    ASSERT_EQ(enter(alice, "Alice", "Arena", true), 1);
    // The relay stops answering: only the client runs.
    ASSERT_TRUE(pumpUntil(
        nullptr, {&alice}, [&] { return alice.closed; }, 5000));
    EXPECT_NE(alice.closeReason.find("stopped answering"), std::string::npos) << alice.closeReason;
}

TEST_F(RelayUdp, ShutdownTellsEveryPeer) {
    start();
    auto& alice = peer();
    ASSERT_EQ(enter(alice, "Alice", "Arena", true), 1);
    // The relay is not pumped after this call, so the closing notice has to leave within
    // shutdown() itself.
    relay->shutdown();
    ASSERT_TRUE(pumpUntil(
        nullptr, {&alice}, [&] { return alice.closed; }, 3000));
    EXPECT_EQ(alice.closeReason, "the relay is shutting down");
}

TEST_F(RelayUdp, ClientThatLeavesIsGoneAtOnce) {
    start();
    auto& alice = peer();
    auto& bob = peer();
    ASSERT_EQ(enter(alice, "Alice", "Arena", true), 1);
    ASSERT_EQ(enter(bob, "Bob", "Arena", false), 2);
    // A proper goodbye, unlike abandon(). The two-second wait is well under the default ten-second
    // timeout, so a timeout cannot pass for it.
    alice.transport().disconnect();
    ASSERT_TRUE(until([&] { return bob.count<PlayerLeft>() == 1; }, 2000));
    EXPECT_TRUE(relay->log().contains("disconnected: closed by the client"));
}

// ---- misbehaving peers ----

struct Misbehaviour {
    const char* name;
    // Gets the misbehaving peer, Alice's actor number and the view id of her object, so a row can
    // aim at what belongs to someone else.
    std::function<void(UdpPeer& mallory, int aliceActor, int32_t aliceView)> act;
    NetError refusedWith;  // None: no refusal expected
    bool disconnected;     // the relay closes the peer
    const char* logged;    // in the relay's log
};

// Gives the raw bytes of a valid message for a row to damage before sending; a failed encoding
// gives an empty vector.
std::vector<uint8_t> encoded(const NetMessage& m) {
    auto b = encodeMessage(m);
    return b.ok() ? *b : std::vector<uint8_t>{};
}

// Built once, on the first call. Each row pairs an action with the refusal code, the connection's
// fate and a piece of log text that must follow from it.
const std::vector<Misbehaviour>& misbehaviours() {
    static const std::vector<Misbehaviour> table = {
        {"random bytes",
         [](UdpPeer& m, int, int32_t) {
             m.sendBytes({0xEE, 0x13, 0x37, 0x00, 0xFF, 0x42, 0x99});
         },
         NetError::Malformed, false, "sent a malformed message"},
        {"truncated message",
         [](UdpPeer& m, int, int32_t) {
             auto b = encoded(CreateRoom{"Second", 4, true, true, {}, {}, ""});
             // The size check keeps the erase within the vector if encoding gave nothing.
             if (b.size() > 3) b.erase(b.end() - 3, b.end());
             m.sendBytes(b);
         },
         NetError::Malformed, false, "sent a malformed message"},
        {"oversized message",
         [](UdpPeer& m, int, int32_t) {
             auto b = encoded(RpcCall{1, "Big", RpcTarget::All, 0, {}});
             // The start is a valid message and only the padding takes it over the limit, by 100
             // bytes.
             b.resize(netlimits::kMaxMessageBytes + 100, 0x41);
             m.sendBytes(b);
         },
         NetError::Malformed, false, "bytes, at most"},
        {"write to another player's properties",
         [](UdpPeer& m, int alice, int32_t) {
             m.send(SetProperties{alice, {{"Kills", int32_t(99)}}, {}});
         },
         NetError::NotAllowed, false, "may not write the properties of player"},
        {"stream for an object it does not own",
         [](UdpPeer& m, int, int32_t view) {
             // Alice owns this view. The expected log text names actor 3 because Mallory is the
             // third to join.
             m.send(StreamUpdate{{StreamEntry{view, 0, {NetValue(1.0)}}}});
         },
         NetError::NotAllowed, false, "which actor 3 does not own"},
        {"call flood",
         [](UdpPeer& m, int, int32_t view) {
             for (int i = 0; i < 180; ++i)
                 m.send(RpcCall{view, "Spam", RpcTarget::Others, 0, {}});
         },
         NetError::RateLimited, false, "too many remote calls per second"},
        {"stream flood",
         [](UdpPeer& m, int, int32_t) {
             // Empty updates are enough, since the count is what matters. They go out by the
             // default reliable delivery, so the whole burst reaches the relay.
             for (int i = 0; i < 180; ++i)
                 m.send(StreamUpdate{});
         },
         NetError::None, false, "streams past the rate limit"},
        {"sustained abuse",
         [](UdpPeer& m, int, int32_t) {
             // 260 bad messages leave a margin above the 200 named in the log text. The cast wraps
             // from i = 256 on, which is harmless here.
             for (int i = 0; i < 260; ++i)
                 m.sendBytes({0xEE, static_cast<uint8_t>(i)});
         },
         NetError::Malformed, true, "more than 200 refused messages"},
    };
    return table;
}

TEST_F(RelayUdp, MisbehavingPeersAreRefusedAndTheRoomGoesOn) {
    for (auto& row : misbehaviours()) {
        SCOPED_TRACE(row.name);
        // Old peers go first so that all() pumps only this row's. The log is emptied because
        // several rows expect the same text, and a line from an earlier row would satisfy a later
        // one.
        peers.clear();
        log.clear();
        start();
        auto& alice = peer();
        auto& bob = peer();
        auto& mallory = peer();
        const int a = enter(alice, "Alice", "Arena", true);
        ASSERT_EQ(enter(bob, "Bob", "Arena", false), 2);
        ASSERT_EQ(enter(mallory, "Mallory", "Arena", false), 3);
        const int32_t view = a * netlimits::kViewsPerActor + 1;
        alice.send(Instantiate{view, "Flag", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}});
        ASSERT_TRUE(
            until([&] { return bob.count<ObjectCreated>() == 1 && mallory.count<ObjectCreated>() == 1; }));

        row.act(mallory, a, view);
        // Waits for all effects together, since refusal, log line and closing may show up in
        // different rounds. A row with NetError::None skips the refusal part.
        ASSERT_TRUE(until([&] {
            const bool refused =
                row.refusedWith == NetError::None ||
                std::any_of(mallory.inbox.begin(), mallory.inbox.end(), [&](const NetMessage& m) {
                    auto* r = std::get_if<Refused>(&m);
                    return r && r->code == row.refusedWith;
                });
            return refused && relay->log().contains(row.logged) && (!row.disconnected || mallory.closed);
        })) << "log has it: "
            << relay->log().contains(row.logged) << ", closed: " << mallory.closed;
        if (row.disconnected) {
            // The peer is told with a Kicked message before the connection closes.
            EXPECT_EQ(mallory.count<Kicked>(), 1u);
            EXPECT_EQ(mallory.closeReason, "closed by the relay");
            ASSERT_TRUE(until([&] { return bob.count<PlayerLeft>() == 1; }));
        } else {
            EXPECT_FALSE(mallory.closed);
        }

        // Alice's room goes on: her call reaches Bob, her property stands, and nothing of Mallory's stuck.
        alice.send(RpcCall{view, "StillHere", RpcTarget::Others, 0, {}});
        ASSERT_TRUE(until([&] {
            for (auto& m : bob.got<RpcDelivered>())
                if (m.method == "StillHere") return true;
            return false;
        }));
        // Calls within the rate are fine; past it none gets through.
        size_t spam = 0;
        // Only the call flood row sends Spam; elsewhere the count is 0. The flood sends 180, so
        // Bob must have received at least one fewer.
        for (auto& m : bob.got<RpcDelivered>())
            spam += m.method == "Spam";
        EXPECT_LT(spam, 180u);
        for (auto& m : bob.got<PropertiesChanged>())
            EXPECT_NE(m.senderActor, 3) << "a refused write reached others";
        EXPECT_EQ(alice.count<Refused>(), 0u);
        EXPECT_EQ(bob.count<Refused>(), 0u);
        EXPECT_FALSE(alice.closed);
        EXPECT_FALSE(bob.closed);
        ASSERT_NE(arena(), nullptr);
        // Three joined; a row that ends in disconnection leaves Alice and Bob.
        EXPECT_EQ(arena()->players.size(), row.disconnected ? 2u : 3u);
    }
}

TEST_F(RelayUdp, DatagramsThatAreNotTheProtocolAreIgnored) {
    start();
    auto& alice = peer();
    auto& bob = peer();
    ASSERT_EQ(enter(alice, "Alice", "Arena", true), 1);
    ASSERT_EQ(enter(bob, "Bob", "Arena", false), 2);

    // Raw UDP junk straight at the relay's port, from a socket that never connected.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(relay->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A fixed seed makes the junk identical in each run, so a failure can be repeated.
    uint32_t x = 12345;
    for (int i = 0; i < 200; ++i) {
        uint8_t junk[512];
        // Sizes run from 1 to 512 bytes. The first is 1 + 12345 % 512 = 58.
        const size_t n = 1 + (x % sizeof junk);
        for (size_t k = 0; k < n; ++k) {
            // Unsigned overflow wraps by definition, which this generator relies on. The byte is
            // taken from bits 16 to 23, as the lowest bits of such a sequence repeat quickly.
            x = x * 1103515245u + 12345u;
            junk[k] = static_cast<uint8_t>(x >> 16);
        }
        ::sendto(fd, junk, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    ::close(fd);

    // The relay was not pumped during the loop, so the junk its socket kept is waiting ahead of
    // this call. No object was created here; the call only has to reach Bob.
    alice.send(RpcCall{1, "StillHere", RpcTarget::Others, 0, {}});
    ASSERT_TRUE(until([&] { return bob.count<RpcDelivered>() == 1; }));
    // Still two: none of the junk was taken for a new peer.
    EXPECT_EQ(relay->relay().peerCount(), 2u);
    EXPECT_FALSE(alice.closed);
    EXPECT_FALSE(bob.closed);
}

}  // namespace
}  // namespace sk::test
