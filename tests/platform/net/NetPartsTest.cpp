// The smaller parts of the network layer: player text, streams, call overloads, the in-process network,
// and the NetworkView's template data.
#include <gtest/gtest.h>

#include "NetTestObjects.h"
#include "platform/net/LocalNetwork.h"
#include "platform/net/NetStream.h"

namespace sk::test {
namespace {

// A nickname is quoted and followed by a space even when no flag comes after it. Without a
// nickname the actor number is padded to two digits, so 4 gives #04, while 123 is kept whole. The
// inactive mark precedes the master mark.
TEST(NetPlayer, TextualForm) {
    struct Case {
        std::string nick;
        int actor;
        bool inactive, master;
        std::string text;
    };
    const Case cases[] = {
        {"Scout", 2, false, false, "'Scout' "},
        {"Scout", 2, false, true, "'Scout' (master)"},
        {"Scout", 2, true, false, "'Scout' (inactive)"},
        {"Scout", 2, true, true, "'Scout' (inactive)(master)"},
        {"", 4, false, false, "#04 "},
        {"", 123, false, true, "#123 (master)"},
        {"", 7, true, false, "#07 (inactive)"},
    };
    for (auto& c : cases) {
        NetPlayer p;
        p.nickName = c.nick;
        p.actorNumber = c.actor;
        p.isInactive = c.inactive;
        p.isMasterClient = c.master;
        EXPECT_EQ(p.ToString(), c.text);
    }
}

// Serialize works both ways: on the default-constructed stream it appends the variable's value,
// and on a stream built from values it overwrites the variable.
TEST(NetStream, ReadsBackInOrderAndReportsMismatches) {
    NetStream out;
    Vector3 pos{1, 2, 3};
    std::string anim = "Run";
    bool shielded = true;
    out.Serialize(pos);
    out.Send(Quaternion{1, 0, 0, 0});
    out.Serialize(anim);
    out.Serialize(shielded);
    ASSERT_EQ(out.count(), 4u);

    // The reader is built from the writer's list and a time, with no encoding between them, so
    // this test does not depend on the wire codec.
    NetStream in(out.values(), 1.5);
    EXPECT_EQ(in.timestamp(), 1.5);
    // Starts at zero so that the comparison below proves Serialize wrote into it.
    Vector3 p2{};
    in.Serialize(p2);
    EXPECT_EQ(p2, pos);
    EXPECT_EQ(in.Receive<Quaternion>(), (Quaternion{1, 0, 0, 0}));
    // The mismatched read still uses up the string, which is why the next read reaches the bool.
    EXPECT_EQ(in.Receive<int32_t>(), 0) << "a string read as an int gives the default";
    EXPECT_TRUE(in.failed());
    // Positions in the message count from one: the vector, the quaternion, then the string.
    EXPECT_EQ(in.error(), "value 3 is a string, not a int");
    EXPECT_TRUE(in.Receive<bool>());
    // The four values are used up by now, so a further read gives the default and leaves the
    // earlier error in place.
    EXPECT_FALSE(in.Receive<bool>());
    EXPECT_EQ(in.error(), "value 3 is a string, not a int") << "the first fault is kept";
}

// Three handlers share the name "Hit" and are told apart at run time by their parameters. Their
// C++ names differ, so taking a member's address needs no cast.
struct Overloads : RpcReceiver {
    std::vector<std::string> calls;
    Overloads() {
        rpc("Hit", &Overloads::hit1);
        rpc("Hit", &Overloads::hit2);
        rpc("Hit", &Overloads::hitInfo);
        rpc("Ids", &Overloads::ids);
    }
    void hit1(float d) { calls.push_back(str("hit ", d)); }
    // A PlayerRef argument arrives here as a NetPlayer carrying its actor number, and a null
    // arrives as one with number 0.
    void hit2(float d, NetPlayer by) { calls.push_back(str("hit ", d, " by ", by.actorNumber)); }
    // The trailing MessageInfo is supplied by the receiver and is not counted as an argument, so
    // one integer is enough to match.
    void hitInfo(int32_t n, const MessageInfo& info) {
        calls.push_back(str("int ", n, " from ", info.sender.actorNumber));
    }
    void ids(IntArray a) { calls.push_back(str("ids ", a.size())); }
};

TEST(RpcReceiver, PicksTheOverloadByArgumentCountAndKinds) {
    Overloads o;
    MessageInfo info;
    info.sender.actorNumber = 9;
    struct Case {
        std::vector<NetValue> args;
        RpcResult result;
        std::string call;
    };
    // A lone integer goes to the int32_t handler although the float one was registered first and
    // could hold the value. Two floats match nothing, since the two-argument handler wants a
    // player second.
    const Case cases[] = {
        {{2.5f}, RpcResult::Called, "hit 2.5"},
        {{2.5f, PlayerRef{3}}, RpcResult::Called, "hit 2.5 by 3"},
        {{2.5f, std::monostate{}}, RpcResult::Called, "hit 2.5 by 0"},
        {{int32_t(4)}, RpcResult::Called, "int 4 from 9"},
        {{IntArray{1, 2, 3, 4}}, RpcResult::ArgumentsDoNotMatch, ""},
        {{std::string("x")}, RpcResult::ArgumentsDoNotMatch, ""},
        {{2.5f, 1.0f}, RpcResult::ArgumentsDoNotMatch, ""},
        {{}, RpcResult::ArgumentsDoNotMatch, ""},
    };
    for (auto& c : cases) {
        // The handlers append to one list, so it is emptied for each case to keep the size check
        // below exact.
        o.calls.clear();
        EXPECT_EQ(o.receiveRpc("Hit", c.args, info), c.result) << c.call;
        if (c.result == RpcResult::Called) {
            ASSERT_EQ(o.calls.size(), 1u);
            EXPECT_EQ(o.calls[0], c.call);
        } else {
            // A refused call must not have run any handler.
            EXPECT_TRUE(o.calls.empty());
        }
    }
    // An unknown name is reported differently from a known name with unsuitable arguments.
    EXPECT_EQ(o.receiveRpc("Missing", {}, info), RpcResult::NoSuchMethod);
    // The array counts as one argument, not as two integers.
    EXPECT_EQ(o.receiveRpc("Ids", {IntArray{1, 2}}, info), RpcResult::Called);
}

TEST(LocalNetwork, DelayOrderAndLossFollowTheConditions) {
    LocalNetwork net(42);
    // The three conditions act below as a delay in milliseconds, an extra random delay on top of
    // it and a loss percentage.
    net.setConditions(LinkConditions{50, 0, 0});
    auto client = net.connect();
    std::vector<TransportEvent> events;
    net.server().poll(events);
    EXPECT_TRUE(events.empty()) << "the relay hears of a connection one delay later";
    net.advance(50);
    net.server().poll(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, TransportEvent::Kind::Connected);
    const PeerId peer = events[0].peer;
    net.advance(50);
    // poll appends to the list it is given, so old events must be cleared before counting.
    events.clear();
    client->poll(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(client->connected());

    net.setConditions(LinkConditions{50, 30, 40});
    // The first payload byte marks the kind of delivery and the second the sequence number. 200
    // rounds fit in a uint8_t; a limit above 255 would loop forever.
    for (uint8_t i = 0; i < 200; ++i) {
        net.server().send(peer, {0, i}, Delivery::Reliable);
        net.server().send(peer, {1, i}, Delivery::Unreliable);
    }
    // 79 and 1 add up to 80, the base delay of 50 plus the largest extra of 30, so everything that
    // survives has arrived. Polling on both sides of the last millisecond also checks the order
    // across two polls.
    net.advance(79);
    events.clear();
    client->poll(events);
    net.advance(1);
    client->poll(events);
    std::vector<int> reliable;
    int unreliable = 0;
    // Reading data[0] without checking the kind is possible because the client's Connected event
    // was drained earlier.
    for (auto& e : events)
        if (e.data[0] == 1)
            ++unreliable;
        else
            reliable.push_back(e.data[1]);
    ASSERT_EQ(reliable.size(), 200u) << "reliable traffic is never lost";
    EXPECT_TRUE(std::is_sorted(reliable.begin(), reliable.end())) << "and keeps its order";
    // With 40 percent loss about 120 of 200 packets should arrive. The bounds allow 30 either way,
    // and the fixed seed makes the outcome repeatable.
    EXPECT_GT(unreliable, 90);
    EXPECT_LT(unreliable, 150);
    // The counter covers lost packets only, so it must equal the unreliable ones that did not
    // arrive.
    EXPECT_EQ(net.packetsLost(), 200u - static_cast<unsigned>(unreliable));

    // The same seed gives the same losses.
    auto lossesFor = [](uint64_t seed) {
        LocalNetwork n(seed);
        // With no delay, events are ready at once and the clock need not be advanced.
        n.setConditions(LinkConditions{0, 0, 50});
        auto c = n.connect();
        std::vector<TransportEvent> ev;
        n.server().poll(ev);
        for (uint8_t i = 0; i < 64; ++i)
            n.server().send(ev[0].peer, {i}, Delivery::Unreliable);
        ev.clear();
        c->poll(ev);
        std::vector<int> got;
        // The client has not polled before, so its own Connected event is in the list too and must
        // be skipped.
        for (auto& e : ev)
            if (e.kind == TransportEvent::Kind::Data) got.push_back(e.data[0]);
        return got;
    };
    EXPECT_EQ(lossesFor(7), lossesFor(7));
    EXPECT_NE(lossesFor(7), lossesFor(8));
}

TEST(LocalNetwork, ClosingEitherEndIsHeardOnTheOther) {
    LocalNetwork net;
    auto a = net.connect();
    auto b = net.connect();
    std::vector<TransportEvent> ev;
    // Drains the connection events at the three ends, so that the later counts see only
    // disconnections.
    net.server().poll(ev);
    a->poll(ev);
    b->poll(ev);
    // Destroying the client's end closes the link, with no explicit disconnect.
    a.reset();
    // Peer ids follow the order of connecting, starting at 1, so 2 is b.
    net.server().disconnect(2, "kicked");
    ev.clear();
    net.server().poll(ev);
    // One event only: the relay hears that a has gone, but gets no event for the peer it
    // disconnected itself.
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, TransportEvent::Kind::Disconnected);
    EXPECT_EQ(ev[0].peer, 1);
    ev.clear();
    b->poll(ev);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].reason, "kicked");
    EXPECT_FALSE(b->connected());
}

TEST(NetworkView, TemplateDataSetsSceneIdAndOwnership) {
    auto content = std::make_shared<Content>();
    // The component type is registered before loading, because the JSON refers to it by name.
    content->registry().add<NetworkView>();
    ASSERT_TRUE(content
                    ->loadText(R"({"template": "Chat", "root": {"components": [
                        {"type": "NetworkView", "viewID": 7, "ownershipTransfer": "Takeover"}]}})",
                               "chat.json")
                    .ok());
    struct Bad {
        const char* json;
        const char* error;
    };
    // Both faults must surface while loading, before any object is made. 1000 is the first id
    // above the scene range.
    const Bad bad[] = {
        {R"({"template": "B1", "root": {"components": [{"type": "NetworkView", "viewID": 1000}]}})",
         "a scene object's view id is 1..999"},
        {R"({"template": "B2", "root": {"components": [{"type": "NetworkView", "ownershipTransfer": "Mine"}]}})",
         "expected \"Fixed\", \"Takeover\" or \"Request\""},
    };
    for (auto& b : bad) {
        auto s = content->loadText(b.json, "bad.json");
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.error().find(b.error), std::string::npos) << s.error();
    }
    World::Options o;
    o.content = content;
    World w(o);
    World::Scope scope(w);
    GameObject* chat = w.instantiate("Chat");
    ASSERT_NE(chat, nullptr);
    auto* view = chat->GetComponent<NetworkView>();
    EXPECT_EQ(view->viewID, 7);
    EXPECT_EQ(view->ownershipTransfer, OwnershipOption::Takeover);
    EXPECT_TRUE(view->isSceneView());
    EXPECT_EQ(w.system<NetworkClient>().GetView(7), view);
    EXPECT_TRUE(view->isMine()) << "offline, a scene object is ours";
    // Destruction is checked after a step; the id must be free again by then.
    w.destroy(chat);
    w.step(0.02f);
    EXPECT_EQ(w.system<NetworkClient>().GetView(7), nullptr);
}

}  // namespace
}  // namespace sk::test

namespace sk::test {
namespace {

// A copied scene object must not take over or disturb the registration of the object it was copied
// from.
TEST(NetworkView, ACopyIsALocalObjectWithoutTheOriginalsIdentity) {
    auto content = std::make_shared<Content>();
    addTestTemplates(*content);
    content->addTemplate("Chat", [](GameObject& root) { root.AddComponent<NetworkView>()->viewID = 7; });
    World::Options o;
    o.content = content;
    World w(o);
    World::Scope scope(w);
    GameObject* chat = w.instantiate("Chat");
    GameObject* copy = w.instantiate(*chat, {}, Quaternion{1, 0, 0, 0});
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComponent<NetworkView>()->viewID, 0);
    EXPECT_EQ(w.system<NetworkClient>().GetView(7), chat->GetComponent<NetworkView>());
    // Removing the copy must leave id 7 registered to the original.
    w.destroy(copy);
    w.step(0.02f);
    EXPECT_EQ(w.system<NetworkClient>().GetView(7), chat->GetComponent<NetworkView>());
    // Shows that the copy did not even try to claim id 7 before ending up with 0.
    EXPECT_FALSE(w.log().contains("already taken"));
}

}  // namespace
}  // namespace sk::test

namespace sk::test {
namespace {

// A client against a scripted relay: the test plays the relay's side message by message.
class ScriptedRelay : public ::testing::Test {
protected:
    // Declared before the world so that it is destroyed after it: members die in reverse order,
    // and the client in the world uses this network's connector.
    LocalNetwork net;
    std::shared_ptr<Content> content = std::make_shared<Content>();
    std::unique_ptr<World> world;
    // Zero until the relay hears of a connection, so relaySends must wait for that.
    PeerId peer = 0;
    std::vector<NetMessage> received;

    void SetUp() override {
        addTestTemplates(*content);
        World::Options o;
        o.content = content;
        world = std::make_unique<World>(o);
        world->log().setEchoLevel(LogLevel::Off);
        client().setConnector(net.connector());
        // Keeps the client in ConnectedToMaster after the Welcome, so the script need not answer a
        // lobby request.
        client().autoJoinLobby = false;
    }
    NetworkClient& client() { return world->system<NetworkClient>(); }
    // Moves the network and the world by the same 20 ms. The relay polls before the world steps,
    // so what the client sends during a step is seen in the next frame, while what the relay sends
    // between frames reaches the client in the coming one.
    void frame() {
        net.advance(20);
        std::vector<TransportEvent> ev;
        net.server().poll(ev);
        for (auto& e : ev) {
            if (e.kind == TransportEvent::Kind::Connected) peer = e.peer;
            // The result is dereferenced unchecked, so the client must send only messages that
            // decode.
            if (e.kind == TransportEvent::Kind::Data) received.push_back(*decodeMessage(e.data));
        }
        world->step(0.02f);
    }
    void relaySends(const NetMessage& m) { net.server().send(peer, *encodeMessage(m), Delivery::Reliable); }
};

TEST_F(ScriptedRelay, JoinedRoomWaitsForTheWholePlayerListHoweverItArrives) {
    // Set up before connecting, so that the journal can hold callbacks from the start.
    recorder(*world);
    client().Connect("eu", "1.0");
    frame();
    frame();
    ASSERT_NE(peer, 0);
    ASSERT_TRUE(std::holds_alternative<Hello>(received.at(0)));
    relaySends(Welcome{peer, 1000});
    frame();
    ASSERT_EQ(client().state(), ClientState::ConnectedToMaster);
    client().JoinRoom("A");
    // Two frames let the request leave the client and reach the relay before the scripted answer.
    frame();
    frame();
    relaySends(RoomJoined{"A", 3, 8, true, true, {{"MapName", std::string("Dust")}}, {}, 1, 1});
    relaySends(PlayerEntered{{1, "Ann", false, {}}, true});
    frame();
    EXPECT_TRUE(client().inRoom());
    EXPECT_FALSE(journal(*world).has("joined")) << "two players of the snapshot are still on the way";
    // This is the local player's own entry, actor 3, and it completes the list. The joined
    // callback still waits, because only JoinComplete marks the end of the snapshot.
    relaySends(PlayerEntered{{3, "Me", false, {}}, true});
    frame();
    EXPECT_FALSE(journal(*world).has("joined"));
    relaySends(JoinComplete{});
    frame();
    ASSERT_TRUE(journal(*world).has("joined"));
    EXPECT_EQ(client().playerList().size(), 2u);
    // RoomJoined named the master only by actor number 1; the name comes from that player's own
    // entry.
    EXPECT_EQ(client().masterClient()->nickName, "Ann");
    EXPECT_TRUE(client().localPlayer().isLocal);
    EXPECT_EQ(client().localPlayer().actorNumber, 3);
    // Stale or out-of-place messages are ignored, and a newer master term wins over an older one.
    relaySends(MasterChanged{3, 5});
    // Term 4 is older than the 5 just sent, so actor 3, the local player, remains master.
    relaySends(MasterChanged{1, 4});
    // A second RoomJoined while already in a room must change neither the room nor the master.
    relaySends(RoomJoined{"B", 9, 8, true, true, {}, {}, 9, 1});
    frame();
    EXPECT_TRUE(client().isMasterClient());
    EXPECT_EQ(client().room()->name, "A");
}

}  // namespace
}  // namespace sk::test
