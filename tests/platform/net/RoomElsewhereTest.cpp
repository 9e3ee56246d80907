// A join the relay answers with "the room is on another relay": the client moves there and joins with
// the same password, gives up when relays keep passing the join on, and fails the join when it cannot
// reach relays by address. Scripted relays stand in for real ones (the real ones: RelayClusterTest).
#include <gtest/gtest.h>

#include <deque>

#include "platform/net/NetTestObjects.h"

namespace sk::test {
namespace {

// One scripted relay: welcomes, joins the lobby, and answers a join for "Arena" as its script says.
struct RelayScript {
    std::string sendOnTo;  // "" = holds the room itself
    // Compared only when sendOnTo is empty; a relay that passes the join on does so whatever the
    // password.
    std::string password = "pw";
    // Filled before the answer is chosen, so it also holds the passwords of joins that were sent
    // on or refused.
    std::vector<std::string> joinPasswords;  // as received
};

class ScriptedTransport final : public ClientTransport {
public:
    // The Connected event waits in the queue from the start, so the first poll delivers it. The
    // script is held by reference and must outlive the transport.
    explicit ScriptedTransport(RelayScript& relay) : relay_(relay) {
        events_.push_back(TransportEvent{TransportEvent::Kind::Connected, 0, {}, {}});
    }
    // Answers are only queued here; the client sees them at its next poll, never in the middle of
    // its own send.
    void send(std::vector<uint8_t> bytes, Delivery) override {
        auto m = decodeMessage(bytes);
        ASSERT_TRUE(m.ok()) << m.error();
        if (std::holds_alternative<Hello>(*m)) reply(Welcome{7, 0});
        if (auto* p = std::get_if<Ping>(&*m)) reply(Pong{p->clientTimeMs, 0});
        if (std::holds_alternative<JoinLobby>(*m)) reply(LobbyJoined{});
        if (auto* j = std::get_if<JoinRoom>(&*m)) {
            relay_.joinPasswords.push_back(j->password);
            // Being sent on is decided before the password is looked at, so only the holding relay
            // can answer with WrongPassword.
            if (!relay_.sendOnTo.empty()) return reply(RoomElsewhere{j->name, relay_.sendOnTo});
            if (j->password != relay_.password)
                return reply(Refused{NetOperation::JoinRoom, NetError::WrongPassword, "wrong password", 0});
            // A successful join is three messages in this order: the room, the player who entered,
            // then the completion.
            reply(RoomJoined{j->name, 2, 4, true, true, {}, {}, 2, 1});
            reply(PlayerEntered{{2, "Guest", false, {}}, true});
            reply(JoinComplete{});
        }
    }
    void poll(std::vector<TransportEvent>& out) override {
        clockMs_ += 10;  // one frame of the test's steps
        for (auto& e : events_)
            out.push_back(std::move(e));
        events_.clear();
    }
    // Only the flag changes: no event is queued, and events already waiting can still be polled.
    void disconnect() override { open_ = false; }
    bool connected() const override { return open_; }
    double nowMs() const override { return clockMs_; }

private:
    // The encoded result is used without a check, so a script may only reply with messages that
    // can be encoded.
    void reply(const NetMessage& m) {
        events_.push_back(TransportEvent{TransportEvent::Kind::Data, 0, *encodeMessage(m), {}});
    }
    RelayScript& relay_;
    std::vector<TransportEvent> events_;
    bool open_ = true;
    double clockMs_ = 0;
};

class ScriptedRelays final : public Connector {
public:
    // Transports keep references to these entries, which a std::map leaves valid when others are
    // added. An address that was not scripted gets a default entry, a relay that holds the room
    // with password "pw".
    std::map<std::string, RelayScript> relays;
    bool byAddress = true;
    // Addresses in the order they were opened; an attempt turned down by openAt is not listed.
    std::vector<std::string> opened;
    std::unique_ptr<ClientTransport> open() override { return openAt("first"); }
    std::unique_ptr<ClientTransport> openAt(const std::string& address) override {
        // The first connection also comes through here, from open(), and passes because opened is
        // still empty. With byAddress off, every later attempt gets null.
        if (!byAddress && !opened.empty()) return nullptr;
        opened.push_back(address);
        return std::make_unique<ScriptedTransport>(relays[address]);
    }
};

struct Client {
    World world{World::Options{}};
    // Shared with the client, so a test can still edit the scripts and read what was opened after
    // handing the connector over.
    std::shared_ptr<ScriptedRelays> relays = std::make_shared<ScriptedRelays>();
    // Has to be declared after world, which its initialiser uses.
    NetworkClient& net = world.system<NetworkClient>();
    Client() {
        world.log().setEchoLevel(LogLevel::Off);
        net.setConnector(relays);
        recorder(world);
    }
    // Runs at most 1000 steps of 0.01, ten seconds of world time. The condition is tested before
    // each step and once more at the end, so it may hold without stepping or only after the last
    // step.
    bool stepUntil(const std::function<bool()>& pred) {
        for (int i = 0; i < 1000 && !pred(); ++i)
            world.step(0.01f);
        return pred();
    }
    // Compares beginnings, since failure lines go on with the relay's or client's message after
    // "join failed: ".
    bool noted(const std::string& prefix) {
        for (auto& l : journal(world).lines)
            if (l.starts_with(prefix)) return true;
        return false;
    }
};

TEST(RoomElsewhere, TheClientMovesToTheHoldingRelayAndJoinsWithTheSamePassword) {
    struct Case {
        const char* what;
        std::string password;
        bool joins;
    };
    const Case cases[] = {{"right password", "pw", true}, {"wrong password", "guess", false}};
    for (const Case& c : cases) {
        Client client;
        client.relays->relays["first"].sendOnTo = "second:7778";
        client.relays->relays["second:7778"].sendOnTo = "";
        client.net.Connect("eu", "1.0");
        ASSERT_TRUE(client.stepUntil([&] { return client.net.insideLobby(); })) << c.what;
        ASSERT_TRUE(client.net.JoinRoom("Arena", c.password));
        // Waits for either outcome, so a wrong one shows up in the next check instead of as a
        // timeout.
        ASSERT_TRUE(client.stepUntil([&] { return client.net.inRoom() || client.noted("join failed"); }))
            << c.what;
        EXPECT_EQ(client.net.inRoom(), c.joins) << c.what;
        // Both cases make exactly one move: the wrong password is also refused by the second
        // relay, not by the first.
        EXPECT_EQ(client.relays->opened, (std::vector<std::string>{"first", "second:7778"})) << c.what;
        EXPECT_EQ(client.relays->relays["second:7778"].joinPasswords, std::vector<std::string>{c.password});
        // The move is the client's own business: the game hears of the join's end, not of a reconnect.
        EXPECT_FALSE(client.noted("disconnected")) << c.what;
        if (!c.joins) {
            EXPECT_EQ(client.net.state(), ClientState::ConnectedToMaster);
            // Still in the region's lobby, on the relay it moved to.
            ASSERT_TRUE(client.stepUntil([&] { return client.net.insideLobby(); }));
        }
    }
}

// The scripts form a loop: first sends to a:1, a:1 to b:2, and b:2 back to a:1. No relay ever
// holds the room, so only a limit in the client can end the join.
TEST(RoomElsewhere, AJoinPassedOnAndOnFailsInsteadOfMovingForEver) {
    Client client;
    client.relays->relays["first"].sendOnTo = "a:1";
    client.relays->relays["a:1"].sendOnTo = "b:2";
    client.relays->relays["b:2"].sendOnTo = "a:1";
    client.net.Connect("eu", "1.0");
    ASSERT_TRUE(client.stepUntil([&] { return client.net.insideLobby(); }));
    ASSERT_TRUE(client.net.JoinRoom("Arena", "pw"));
    ASSERT_TRUE(client.stepUntil([&] { return client.noted("join failed"); }));
    EXPECT_TRUE(client.noted("join failed: room \"Arena\" was passed on"));
    // Four openings are the first connection plus at most three moves.
    EXPECT_LE(client.relays->opened.size(), 4u);
    EXPECT_FALSE(client.net.inRoom());
}

// Connecting opens "first", and from then on openAt returns null, so the move to second:7778
// cannot begin.
TEST(RoomElsewhere, AConnectorThatCannotReachRelaysByAddressFailsTheJoin) {
    Client client;
    client.relays->byAddress = false;
    client.relays->relays["first"].sendOnTo = "second:7778";
    client.net.Connect("eu", "1.0");
    ASSERT_TRUE(client.stepUntil([&] { return client.net.insideLobby(); }));
    ASSERT_TRUE(client.net.JoinRoom("Arena", "pw"));
    ASSERT_TRUE(client.stepUntil([&] { return client.noted("join failed"); }));
    EXPECT_TRUE(client.noted("join failed: room \"Arena\" is on the relay at second:7778"));
    EXPECT_EQ(client.net.state(), ClientState::ConnectedToMaster);
    // No step is taken after the failure was seen, so the client must never have given up its
    // lobby, unlike after a move, where it has to enter one again.
    EXPECT_TRUE(client.net.insideLobby()) << "still in the lobby of the relay it has";
}

}  // namespace
}  // namespace sk::test
