// The client API against a real relay on the in-process network: several client worlds stepped together.
#include <gtest/gtest.h>

#include "NetTestObjects.h"
#include "support/net/Cluster.h"

namespace sk::test {
namespace {

// The default link has no delay, jitter or loss, for tests in which timing plays no part. Tests
// that depend on messages being on their way pass their own conditions.
ClusterOptions withTemplates(int clients, LinkConditions link = {}) {
    ClusterOptions o;
    o.clients = clients;
    o.link = link;
    o.content = addTestTemplates;
    return o;
}

// Two properties, of which the lobby may see one; the lobby test counts on that difference. The
// score starts at a known 0, which the compare-and-set and paused-delivery tests rely on.
RoomOptions matchOptions() {
    RoomOptions o;
    o.maxPlayers = 8;
    o.customRoomProperties = {{"MapName", std::string("Dust")}, {"Team1Score", int32_t(0)}};
    o.customRoomPropertiesForLobby = {"MapName"};
    return o;
}

// Clients 0 and 2 share a version and client 1 has another. Room lists, counters and joining by
// name all have to stop at that border.
TEST(Cluster, LobbyListsAreSeparatedByVersion) {
    Cluster c(withTemplates(3));
    for (int i = 0; i < 3; ++i)
        recorder(c.world(i));
    ASSERT_TRUE(c.connect(0, "eu", "1.0"));
    ASSERT_TRUE(c.connect(1, "eu", "2.0"));
    ASSERT_TRUE(c.connect(2, "eu", "1.0"));
    ASSERT_TRUE(c.createRoom(0, "Room 512: TDM", matchOptions()));
    ASSERT_TRUE(c.stepUntil([&] { return c.net(2).GetRoomList().size() == 1; }));
    const RoomInfo& r = c.net(2).GetRoomList()[0];
    EXPECT_EQ(r.name, "Room 512: TDM");
    EXPECT_EQ(r.playerCount, 1);
    EXPECT_EQ(r.maxPlayers, 8);
    EXPECT_EQ(r.customProperties.size(), 1u) << "only the lobby-visible keys";
    EXPECT_EQ(c.net(2).countOfRooms(), 1);
    EXPECT_EQ(c.net(2).countOfPlayersInRooms(), 1);
    // Clients 0 and 2; client 1 is connected to the same relay but is not counted, as its version
    // differs.
    EXPECT_EQ(c.net(2).countOfPlayersOnline(), 2);
    // An empty list proves little right after the event, so a room sent to the wrong version gets
    // 200 ms to show up.
    c.step(10);
    EXPECT_TRUE(c.net(1).GetRoomList().empty());
    EXPECT_EQ(c.net(1).countOfRooms(), 0);
    c.net(1).JoinRoom("Room 512: TDM");
    ASSERT_TRUE(c.stepUntil([&] { return recorder(c.world(1)).lastError != NetError::None; }));
    EXPECT_EQ(recorder(c.world(1)).lastError, NetError::RoomNotFound);
    EXPECT_FALSE(c.net(1).inRoom());
    EXPECT_TRUE(c.net(1).insideLobby()) << "a failed join leaves the client where it was";
    auto& j = journal(c.world(0)).lines;
    // Creating a room also enters it, so "created room" comes before "joined", and both follow the
    // connection and the lobby.
    EXPECT_EQ(std::vector<std::string>(j.begin(), j.begin() + 4),
              (std::vector<std::string>{"connected", "lobby", "created room", "joined"}));
}

TEST(Cluster, WrongRoomPasswordIsRefusedAndTheRightOneLetsIn) {
    Cluster c(withTemplates(2));
    recorder(c.world(1));
    RoomOptions o = matchOptions();
    o.password = "open sesame";
    ASSERT_TRUE(c.createRoom(0, "Locked", o));
    ASSERT_TRUE(c.connect(1));
    ASSERT_TRUE(c.stepUntil([&] { return !c.net(1).GetRoomList().empty(); }));
    EXPECT_TRUE(c.net(1).GetRoomList()[0].hasPassword);
    // One letter short, so a comparison of just the typed length would wrongly accept it.
    c.net(1).JoinRoom("Locked", "open sesam");
    ASSERT_TRUE(c.stepUntil([&] { return recorder(c.world(1)).lastError != NetError::None; }));
    EXPECT_EQ(recorder(c.world(1)).lastError, NetError::WrongPassword);
    EXPECT_EQ(recorder(c.world(1)).lastMessage, "wrong password");
    // The same client tries again without reconnecting, which shows that a refusal leaves its
    // connection usable.
    ASSERT_TRUE(c.joinRoom(1, "Locked", "open sesame"));
    EXPECT_EQ(c.net(1).playerList().size(), 2u);
}

// A property travels from writer to relay and from there to the others, 100 ms for each leg. The
// writer's own copy changes at once, while another client cannot have the value before 200 ms.
TEST(Cluster, PropertiesReachEveryClientAfterTheDelay) {
    Cluster c(withTemplates(3, LinkConditions{100, 0, 0}));
    ASSERT_TRUE(c.createRoom(0, "A", matchOptions()));
    ASSERT_TRUE(c.joinRoom(1, "A"));
    ASSERT_TRUE(c.joinRoom(2, "A"));
    c.net(0).SetRoomProperties({{"RefTime", 12.5f}});
    c.net(1).SetPlayerProperties({{"TeamName", std::string("Zombie")}, {"level", int32_t(3)}});
    float ref = 0;
    ASSERT_TRUE(c.net(0).room()->get("RefTime", ref)) << "the writer sees its own write at once";
    c.step(5);  // 100 ms: still on the way
    EXPECT_FALSE(c.net(2).room()->get("RefTime", ref));
    // Client 1 is actor 2, so its property is looked up under that number, both on another client
    // and on client 2, each of which learns it from the relay.
    ASSERT_TRUE(c.stepUntil([&] {
        std::string team;
        return c.net(2).room()->get("RefTime", ref) && c.net(0).findPlayer(2)->get("TeamName", team) &&
               c.net(2).findPlayer(2)->get("TeamName", team);
    }));
    EXPECT_EQ(ref, 12.5f);
    int level = 0;
    EXPECT_TRUE(c.net(0).findPlayer(2)->get("level", level));
    EXPECT_EQ(level, 3);
    // Removing a key with null.
    c.net(0).SetRoomProperties({{"RefTime", std::monostate{}}});
    ASSERT_TRUE(c.stepUntil([&] { return !c.net(2).room()->get("RefTime", ref); }));
}

// Both clients read 0 and ask for 0 to 1. The relay accepts the first and refuses the second,
// whose retry then asks for 1 to 2. Blind writes would both store 1 and lose an increment.
TEST(Cluster, CompareAndSetSettlesTwoRacingIncrements) {
    Cluster c(withTemplates(3, LinkConditions{30, 0, 0}));
    ASSERT_TRUE(c.createRoom(0, "A", matchOptions()));
    ASSERT_TRUE(c.joinRoom(1, "A"));
    ASSERT_TRUE(c.joinRoom(2, "A"));
    // Each raiser reads its local copy and writes value+1 only if the value is still what it read;
    // a refused raiser retries from the (by then updated) copy.
    auto raise = [&](int i) {
        int v = 0;
        c.net(i).room()->get("Team1Score", v);
        PropertyTable expected{{"Team1Score", int32_t(v)}};
        c.net(i).SetRoomProperties({{"Team1Score", int32_t(v + 1)}}, &expected);
    };
    for (int i : {0, 1}) {
        // The index is captured by value because the loop variable is gone when a refusal arrives;
        // the helper is captured by reference and outlives all the stepping.
        recorder(c.world(i)).onRefused = [&, i](NetOperation op, NetError code) {
            if (op == NetOperation::SetProperties && code == NetError::CompareFailed) raise(i);
        };
    }
    raise(0);
    raise(1);
    // Starts at -1 so that the 0 expected below must have been read from the table and cannot be a
    // leftover.
    int local = -1;
    c.net(0).room()->get("Team1Score", local);
    EXPECT_EQ(local, 0) << "a compare-and-set write waits for the relay";
    ASSERT_TRUE(c.stepUntil([&] {
        for (int i = 0; i < 3; ++i) {
            int v = 0;
            if (!c.net(i).room()->get("Team1Score", v) || v != 2) return false;
        }
        return true;
    }));
    // One race has one loser. A second refusal would mean that the retry was made from a stale
    // copy.
    EXPECT_EQ(recorder(c.world(0)).refusals + recorder(c.world(1)).refusals, 1);
    // Half a second more, in case a repeated retry raises the score to 3.
    c.step(25);
    int v = 0;
    c.net(2).room()->get("Team1Score", v);
    EXPECT_EQ(v, 2);
}

// The log keeps buffered calls in the order sent, across objects. Of the five calls, "two" goes
// with its destroyed object and "not buffered" was not stored, so the newcomer runs one, three and
// four, after the room state and the object they act on.
TEST(Cluster, LateJoinerReplaysBufferedCallsInOrderAfterRoomAndObjects) {
    Cluster c(withTemplates(2, LinkConditions{40, 10, 0}));
    recorder(c.world(1));
    ASSERT_TRUE(c.createRoom(0, "A", matchOptions()));
    auto* a = c.net(0).Instantiate("Probe", {1, 0, 0}, Quaternion{1, 0, 0, 0});
    auto* b = c.net(0).Instantiate("Probe", {2, 0, 0}, Quaternion{1, 0, 0, 0});
    ASSERT_TRUE(a && b);
    auto* va = a->GetComponent<NetworkView>();
    auto* vb = b->GetComponent<NetworkView>();
    // The ids are kept as numbers because the second object is destroyed before the newcomer's
    // view of it is checked.
    const int ida = va->viewID, idb = vb->viewID;
    // The first id of actor 1; actor 2 starts at 2001, so players can create objects at once
    // without asking the relay for an id.
    EXPECT_EQ(ida, 1001);
    EXPECT_TRUE(va->isMine());
    va->RPC("Mark", RpcTarget::AllBuffered, std::string("one"));
    vb->RPC("Mark", RpcTarget::AllBuffered, std::string("two"));
    va->RPC("Mark", RpcTarget::OthersBuffered, std::string("three"));
    va->RPC("Mark", RpcTarget::All, std::string("not buffered"));
    va->RPC("Mark", RpcTarget::AllBuffered, std::string("four"));
    c.step(10);
    ASSERT_TRUE(c.net(0).Destroy(b));
    c.step(10);
    EXPECT_TRUE(journal(c.world(0)).has("call one")) << "the sender runs All calls itself";
    EXPECT_FALSE(journal(c.world(0)).has("call three"));

    ASSERT_TRUE(c.joinRoom(1, "A"));
    c.step(20);
    const auto& j = journal(c.world(1)).lines;
    std::vector<std::string> seen;
    for (auto& l : j)
        if (l.rfind("call", 0) == 0 || l.rfind("created", 0) == 0 || l == "joined") seen.push_back(l);
    // The map name in the creation line shows that the room properties were already there when the
    // object was built.
    const std::vector<std::string> expected{"joined", str("created ", ida, " map=Dust"), "call one",
                                            "call three", "call four"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(c.net(1).GetView(idb), nullptr);
    EXPECT_FALSE(c.world(1).log().contains("for missing view"))
        << "calls of a destroyed object are not replayed";
    ASSERT_NE(probeOf(c.world(1), ida), nullptr);
    EXPECT_EQ(probeOf(c.world(1), ida)->transform()->position(), Vector3(1, 0, 0));
    EXPECT_FALSE(c.net(1).GetView(ida)->isMine());
    EXPECT_EQ(c.net(1).GetView(ida)->ownerActorNr(), 1);
}

// While delivery is paused, objects, calls and property changes all wait in one queue. They must
// share it: a property applied early would overtake the calls sent before it.
TEST(Cluster, PausedDeliveryQueuesAndResumesInOrder) {
    Cluster c(withTemplates(2));
    ASSERT_TRUE(c.createRoom(0, "A", matchOptions()));
    auto* a = c.net(0).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
    a->GetComponent<NetworkView>()->RPC("Mark", RpcTarget::AllBuffered, std::string("before"));
    c.step(3);
    // The newcomer stops delivery when it has joined, as a client loading the map does.
    recorder(c.world(1)).pauseOnJoin = true;
    ASSERT_TRUE(c.joinRoom(1, "A"));
    a->GetComponent<NetworkView>()->RPC("Mark", RpcTarget::All, std::string("x"));
    c.net(0).SetRoomProperties({{"Team1Score", int32_t(5)}});
    a->GetComponent<NetworkView>()->RPC("Mark", RpcTarget::All, std::string("y"));
    c.step(30);
    auto& j = journal(c.world(1));
    EXPECT_TRUE(j.has("joined"));
    EXPECT_FALSE(j.has("created 1001 map=Dust")) << "nothing is delivered while paused";
    // The creation, the buffered call, x, the score change and y make five messages waiting.
    EXPECT_GT(c.net(1).queuedMessages(), 3u);
    int score = 0;
    c.net(1).room()->get("Team1Score", score);
    EXPECT_EQ(score, 0);

    c.net(1).isMessageQueueRunning = true;
    // One step has to empty the whole queue, not one message per frame.
    c.step();
    const int created = j.indexOf("created 1001 map=Dust");
    // A missing line would have a negative index and pass the comparisons below, so presence is
    // checked first.
    ASSERT_GE(created, 0);
    EXPECT_LT(created, j.indexOf("call before"));
    EXPECT_LT(j.indexOf("call before"), j.indexOf("call x"));
    EXPECT_LT(j.indexOf("call x"), j.indexOf("call y"));
    c.net(1).room()->get("Team1Score", score);
    EXPECT_EQ(score, 5);
    EXPECT_EQ(c.net(1).queuedMessages(), 0u);
}

// Room objects belong to no player and are driven by whoever is master. When the master leaves,
// they pass to the next one, while objects the leaver created for itself are removed on the
// remaining clients.
TEST(Cluster, MasterHandOverMovesRoomObjectsToTheNewMaster) {
    Cluster c(withTemplates(3, LinkConditions{20, 0, 0}));
    ASSERT_TRUE(c.createRoom(0, "A", matchOptions()));
    ASSERT_TRUE(c.joinRoom(1, "A"));
    ASSERT_TRUE(c.joinRoom(2, "A"));
    for (int i = 0; i < 3; ++i)
        recorder(c.world(i));
    EXPECT_TRUE(c.net(0).isMasterClient());
    EXPECT_EQ(c.net(0).localPlayer().ToString(), "'Player0' (master)");
    EXPECT_EQ(c.net(1).InstantiateRoomObject("Car", {}, Quaternion{1, 0, 0, 0}), nullptr)
        << "only the master creates room objects";
    GameObject* car = c.net(0).InstantiateRoomObject("Car", {5, 0, 0}, Quaternion{1, 0, 0, 0});
    ASSERT_NE(car, nullptr);
    const int carId = car->GetComponent<NetworkView>()->viewID;
    GameObject* mine = c.net(0).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
    const int mineId = mine->GetComponent<NetworkView>()->viewID;
    car->GetComponent<Probe>()->value = 7;
    // Waits for stream data, not just for the object, so the later check on the last value
    // received has something to read.
    ASSERT_TRUE(c.stepUntil(
        [&] { return probeOf(c.world(2), carId) && !probeOf(c.world(2), carId)->received.empty(); }));
    EXPECT_EQ(probeOf(c.world(2), carId)->received.back(), 7);
    // Owner 0 means the room itself; the master drives the object without being named as its
    // owner.
    EXPECT_EQ(c.net(2).GetView(carId)->ownerActorNr(), 0);

    c.net(0).LeaveRoom();
    ASSERT_TRUE(c.stepUntil([&] { return c.net(1).isMasterClient(); }));
    c.step(5);
    EXPECT_FALSE(c.net(2).isMasterClient());
    EXPECT_EQ(c.net(2).masterClient()->actorNumber, 2);
    // The term rises with each change of master: 1 for the creator, 2 after this hand-over.
    EXPECT_EQ(c.net(1).masterTerm(), 2);
    EXPECT_TRUE(journal(c.world(1)).has("master 2"));
    EXPECT_TRUE(journal(c.world(2)).has("master 2"));
    EXPECT_TRUE(journal(c.world(2)).has("left 1"));
    EXPECT_TRUE(journal(c.world(0)).has("left"));
    // The room object lives on, now driven by the new master; the leaver's own object is gone.
    ASSERT_NE(c.net(1).GetView(carId), nullptr);
    EXPECT_TRUE(c.net(1).GetView(carId)->isMine());
    EXPECT_FALSE(c.net(2).GetView(carId)->isMine());
    EXPECT_EQ(c.net(1).GetView(mineId), nullptr);
    EXPECT_EQ(c.net(2).GetView(mineId), nullptr);
    EXPECT_EQ(c.net(0).GetView(carId), nullptr) << "the leaver drops the room's objects";
    // The new value reaching client 2 shows that it accepts the stream from the new master, not
    // merely that the new master believes itself in control.
    probeOf(c.world(1), carId)->value = 8;
    ASSERT_TRUE(c.stepUntil([&] { return probeOf(c.world(2), carId)->received.back() == 8; }));
}

// Each change of owner starts a new epoch for the view, and stream data carries the epoch it was
// sent in. A reader drops older epochs, so a delayed tick cannot pull the object back to the
// former owner's state.
TEST(Cluster, OwnershipTakeOverDropsTheOldOwnersStreamData) {
    Cluster c(withTemplates(3, LinkConditions{60, 20, 0}));
    ASSERT_TRUE(c.createRoom(0, "A", matchOptions()));
    ASSERT_TRUE(c.joinRoom(1, "A"));
    ASSERT_TRUE(c.joinRoom(2, "A"));
    GameObject* car = c.net(0).InstantiateRoomObject("Car", {}, Quaternion{1, 0, 0, 0});
    const int id = car->GetComponent<NetworkView>()->viewID;
    car->GetComponent<Probe>()->value = 100;
    ASSERT_TRUE(c.stepUntil([&] {
        return probeOf(c.world(1), id) && probeOf(c.world(2), id) &&
               !probeOf(c.world(2), id)->received.empty();
    }));
    // Set before the request, so the first tick client 1 sends as owner already carries 200.
    probeOf(c.world(1), id)->value = 200;
    c.net(1).GetView(id)->RequestOwnership();
    EXPECT_FALSE(c.net(1).GetView(id)->isMine()) << "ownership arrives from the relay";
    ASSERT_TRUE(
        c.stepUntil([&] { return c.net(1).GetView(id)->isMine() && !c.net(0).GetView(id)->isMine(); }));
    EXPECT_EQ(c.net(2).GetView(id)->ownerActorNr(), 2);
    // One second, enough for the old owner's ticks still on the way to arrive and be dropped.
    c.step(50);
    // A reference to the live list, so ticks injected further down show up in it too.
    const auto& got = probeOf(c.world(2), id)->received;
    auto first = std::find(got.begin(), got.end(), 200);
    ASSERT_NE(first, got.end());
    EXPECT_EQ(std::count(first, got.end(), 100), 0) << "no state of the old owner after the new one's";
    EXPECT_EQ(probeOf(c.world(0), id)->received.back(), 200) << "the old owner now reads the stream";
    // A tick of the previous epoch that arrives late (unreliable traffic overtakes) is not applied.
    auto inject = [&](int epoch, int value) {
        // Builds a tick as the relay would send it: the view, the epoch, then a position and the
        // probe's value.
        auto bytes = encodeMessage(StreamBundle{0, {{id, epoch, {Vector3{}, int32_t(value)}}}});
        ASSERT_TRUE(bytes.ok());
        c.network().server().send(3, *bytes, Delivery::Unreliable);  // client 2 is the third peer
        // 100 ms covers the link's 60 ms delay and 20 ms jitter, so the message has arrived before
        // the caller looks.
        c.step(5);
    };
    // A count, not an iterator, because new ticks can make the vector reallocate.
    const auto before = got.size();
    inject(0, 100);
    EXPECT_EQ(std::count(got.begin() + static_cast<std::ptrdiff_t>(before), got.end(), 100), 0);
    // The control: the same injection in the current epoch is applied, exactly once. Without it
    // the check above would also pass if injected messages did not arrive at all.
    inject(1, 300);
    EXPECT_EQ(std::count(got.begin() + static_cast<std::ptrdiff_t>(before), got.end(), 300), 1);
}

// The box asks its owner, whose handler decides, while the probe's ownership is fixed and the
// request for it is refused without the owner being asked. After the transfer, the right to
// destroy goes with ownership and not with creation.
TEST(Cluster, OwnershipOnRequestAndFixed) {
    Cluster c(withTemplates(2));
    ASSERT_TRUE(c.createRoom(0, "A", matchOptions()));
    ASSERT_TRUE(c.joinRoom(1, "A"));
    GameObject* box = c.net(0).Instantiate("Box", {}, Quaternion{1, 0, 0, 0});
    GameObject* fixed = c.net(0).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
    const int boxId = box->GetComponent<NetworkView>()->viewID;
    const int fixedId = fixed->GetComponent<NetworkView>()->viewID;
    int asked = 0;
    recorder(c.world(0)).onOwnershipRequest = [&](NetworkView& v, const NetPlayer& p) {
        ++asked;
        v.TransferOwnership(p);
    };
    recorder(c.world(1));
    ASSERT_TRUE(c.stepUntil([&] { return c.net(1).GetView(boxId) && c.net(1).GetView(fixedId); }));
    c.net(1).GetView(fixedId)->RequestOwnership();
    c.net(1).GetView(boxId)->RequestOwnership();
    ASSERT_TRUE(c.stepUntil([&] { return c.net(1).GetView(boxId)->isMine(); }));
    // One question for two requests: the one for the fixed object did not reach the handler.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(recorder(c.world(1)).lastError, NetError::NotAllowed);
    EXPECT_FALSE(c.net(1).GetView(fixedId)->isMine());
    // The new owner may destroy it; the creator no longer may.
    EXPECT_FALSE(c.net(0).Destroy(box));
    EXPECT_TRUE(c.net(1).Destroy(c.net(1).GetView(boxId)));
    ASSERT_TRUE(c.stepUntil([&] { return c.net(0).GetView(boxId) == nullptr; }));
}

// An overload is picked by the argument types sent, and a trailing player argument takes part in
// that choice. A call that fits no overload, or that no component receives, is logged on the
// clients it reaches and does no further harm.
TEST(Cluster, RemoteCallsPickTheOverloadAndCarryTheSender) {
    Cluster c(withTemplates(3));
    ASSERT_TRUE(c.createRoom(0, "A", matchOptions()));
    ASSERT_TRUE(c.joinRoom(1, "A"));
    ASSERT_TRUE(c.joinRoom(2, "A"));
    GameObject* v = c.net(0).InstantiateRoomObject("Probe", {}, Quaternion{1, 0, 0, 0});
    const int id = v->GetComponent<NetworkView>()->viewID;
    ASSERT_TRUE(c.stepUntil([&] { return c.net(1).GetView(id) && c.net(2).GetView(id); }));
    // Client 1 neither created nor controls this room object; remote calls do not require
    // ownership.
    NetworkView& from1 = *c.net(1).GetView(id);
    from1.RPC("GetVehicleDamage", RpcTarget::All, 25.0f);
    from1.RPC("GetVehicleDamage", RpcTarget::All, 30.0f, c.net(1).localPlayer());
    from1.RPC("GetVehicleDamage", RpcTarget::All, std::string("lots"));
    from1.RPC("Explode", RpcTarget::All);
    from1.RPC("Who", RpcTarget::Others);
    from1.RPC("Mark", RpcTarget::MasterClient, std::string("to master"));
    // Actor 3 is client 2, so a call to one player has to skip both the sender and the master.
    from1.RPC("Mark", *c.net(1).findPlayer(3), std::string("to three"));
    c.step(10);
    // The sender is checked as well, since calls to All also run on it, failing ones included.
    for (int i = 0; i < 3; ++i) {
        auto& j = journal(c.world(i));
        EXPECT_TRUE(j.has("damage 25")) << i;
        EXPECT_TRUE(j.has("damage 30 by #2")) << i;
        EXPECT_TRUE(c.world(i).log().contains(
            "\"GetVehicleDamage\" (string) on 'Probe' matches none of its overloads"))
            << i;
        EXPECT_TRUE(c.world(i).log().contains("no component of 'Probe' receives remote call \"Explode\""))
            << i;
    }
    EXPECT_TRUE(journal(c.world(0)).has("who 'Player1' "));
    EXPECT_FALSE(journal(c.world(1)).has("who 'Player1' "));
    EXPECT_TRUE(journal(c.world(0)).has("call to master"));
    EXPECT_FALSE(journal(c.world(2)).has("call to master"));
    EXPECT_TRUE(journal(c.world(2)).has("call to three"));
    EXPECT_FALSE(journal(c.world(0)).has("call to three"));
}

TEST(Cluster, ServerTimeIsSharedAndPingMeasuresTheRoundTrip) {
    Cluster c(withTemplates(2, LinkConditions{50, 0, 0}));
    c.step(100);  // two seconds of relay clock before anyone connects
    ASSERT_TRUE(c.connect(0));
    c.step(50);
    ASSERT_TRUE(c.connect(1));
    c.step(150);
    // 50 ms each way makes 100; the tolerance leaves room for whole 20 ms steps.
    EXPECT_NEAR(c.net(0).GetPing(), 100, 25);
    EXPECT_NEAR(c.net(0).time(), c.net(1).time(), 0.03);
    EXPECT_NEAR(c.net(0).time(), c.network().nowMs() / 1000.0, 0.03);
    const double before = c.net(1).time();
    c.step(10);
    // Ten steps of 20 ms are 0.2 s, so the estimate must also run at the right speed and not just
    // agree at one moment.
    EXPECT_NEAR(c.net(1).time() - before, 0.2, 0.03);
}

// A disconnect reaches three places: the client hears that it left and why, the others see the
// player go, and the relay drops the peer. With its last player gone, the room is dropped too.
TEST(Cluster, DisconnectTellsTheClientAndTheRoom) {
    Cluster c(withTemplates(2));
    ASSERT_TRUE(c.createRoom(0, "A", matchOptions()));
    ASSERT_TRUE(c.joinRoom(1, "A"));
    recorder(c.world(0));
    recorder(c.world(1));
    c.net(1).Disconnect();
    c.step(5);
    EXPECT_TRUE(journal(c.world(1)).has("left"));
    EXPECT_TRUE(journal(c.world(1)).has("disconnected: disconnected by the client"));
    EXPECT_TRUE(journal(c.world(0)).has("left 2"));
    EXPECT_EQ(c.net(0).playerList().size(), 1u);
    EXPECT_EQ(c.net(1).state(), ClientState::Disconnected);
    c.net(0).Disconnect();
    c.step(5);
    EXPECT_EQ(c.relay().relay().roomCount(), 0u) << "an empty room goes";
    EXPECT_EQ(c.relay().relay().peerCount(), 0u);
}

TEST(Cluster, MalformedBytesChangeNothingOnEitherSide) {
    Cluster c(withTemplates(1));
    ASSERT_TRUE(c.createRoom(0, "A", matchOptions()));
    // Garbage from the relay's side to the client.
    c.network().server().send(1, {0xFF, 0x01, 0x02}, Delivery::Reliable);
    // An empty message has not even a type byte to read.
    c.network().server().send(1, {}, Delivery::Unreliable);
    c.step(3);
    // The first byte gives the message type, and 0xFF is 255; the bytes after it are not looked
    // at.
    EXPECT_TRUE(c.world(0).log().contains("ignored a malformed message: unknown message type 255"));
    EXPECT_TRUE(c.net(0).inRoom());
    // A client message that breaks its bounds never leaves the client.
    EXPECT_FALSE(c.net(0).SetRoomProperties({{"Blob", ByteArray(netlimits::kMaxByteArray + 1)}}));
    EXPECT_TRUE(c.world(0).log().contains("not sent: SetProperties"));
    // A refused write must not touch the local copy either, although accepted ones are applied
    // there at once.
    EXPECT_FALSE(c.net(0).room()->customProperties.count("Blob"));
    // A write past the table quota is refused here, so the local copy never runs ahead of the relay.
    EXPECT_TRUE(c.net(0).SetPlayerProperties({{"A", ByteArray(4000)}}));
    EXPECT_TRUE(c.net(0).SetPlayerProperties({{"B", ByteArray(4000)}}));
    // Two arrays of 4000 bytes fit under 8192, and a third would bring the total to over 12000.
    // The quota applies to the whole table, not to a single write.
    EXPECT_FALSE(c.net(0).SetPlayerProperties({{"C", ByteArray(4000)}}));
    EXPECT_TRUE(c.world(0).log().contains(
        "player properties not written: properties would take more than 8192 bytes"));
    c.step(10);
    const auto& local = c.net(0).localPlayer().customProperties;
    const auto& relayed = c.relay().relay().findRoom("eu/1.0", "A")->players.at(0).properties;
    EXPECT_EQ(local.size(), 2u);
    // Equal sizes show that the client and the relay reached the same decision on all three
    // writes.
    EXPECT_EQ(relayed.size(), local.size());
}

}  // namespace
}  // namespace sk::test

namespace sk::test {
namespace {

// A failure the relay reports has to be undone on the client: the failed creator is back where it
// can try again, and the object over the quota is taken down. Unusable templates are turned away
// locally with a null result.
TEST(ClusterRooms, FailedCreationAndRefusedObjectsLeaveNothingBehind) {
    ClusterOptions o = withTemplates(2);
    o.relay.objectQuota = 1;
    Cluster c(o);
    recorder(c.world(0));
    recorder(c.world(1));
    ASSERT_TRUE(c.createRoom(0, "A", matchOptions()));
    ASSERT_TRUE(c.connect(1));
    c.net(1).CreateRoom("A", matchOptions());
    ASSERT_TRUE(c.stepUntil([&] { return recorder(c.world(1)).lastError != NetError::None; }));
    EXPECT_EQ(recorder(c.world(1)).lastError, NetError::RoomExists);
    EXPECT_TRUE(journal(c.world(1)).has("create failed: room \"A\" exists"));
    EXPECT_EQ(c.net(1).state(), ClientState::ConnectedToMaster);

    ASSERT_NE(c.net(0).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0}), nullptr);
    GameObject* second = c.net(0).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
    ASSERT_NE(second, nullptr) << "built here at once";
    const int id = second->GetComponent<NetworkView>()->viewID;
    // Instantiate builds the object before the relay has agreed, so code holding the pointer must
    // expect it to vanish when a refusal arrives.
    ASSERT_TRUE(c.stepUntil([&] { return c.net(0).GetView(id) == nullptr; }));
    EXPECT_EQ(recorder(c.world(0)).lastError, NetError::QuotaExceeded);
    EXPECT_EQ(c.net(0).Instantiate("NoSuchThing", {}, Quaternion{1, 0, 0, 0}), nullptr);
    // Without a view the object could not be addressed by other clients, so it is not created as a
    // networked one.
    EXPECT_EQ(c.net(0).Instantiate("Plain", {}, Quaternion{1, 0, 0, 0}), nullptr);
    EXPECT_TRUE(c.world(0).log().contains("template 'Plain' has no NetworkView"));
}

// Leaving clears what the room gave the client: its objects, its player list and its actor number.
// Actor 2 of room A becomes actor 1 and master of room B.
TEST(ClusterRooms, LeavingReturnsToTheLobbyAndAnotherRoomStartsClean) {
    Cluster c(withTemplates(2));
    ASSERT_TRUE(c.createRoom(0, "A", matchOptions()));
    ASSERT_TRUE(c.joinRoom(1, "A"));
    recorder(c.world(1));
    GameObject* mine = c.net(1).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
    const int id = mine->GetComponent<NetworkView>()->viewID;
    EXPECT_EQ(id, 2001);
    c.step(5);
    ASSERT_NE(c.net(0).GetView(id), nullptr);
    ASSERT_TRUE(c.net(1).LeaveRoom());
    c.step(10);
    EXPECT_EQ(c.net(1).GetView(id), nullptr) << "the room's objects go with it";
    EXPECT_EQ(c.net(0).GetView(id), nullptr) << "and the leaver's objects go everywhere";
    auto& j = journal(c.world(1));
    ASSERT_GE(j.indexOf("left"), 0);
    // The room is closed for the game before the lobby side reports in, so a handler for
    // "connected" can already join another room.
    EXPECT_LT(j.indexOf("left"), j.indexOf("connected"));
    EXPECT_TRUE(c.net(1).insideLobby());
    ASSERT_EQ(c.net(1).GetRoomList().size(), 1u);
    EXPECT_EQ(c.net(1).GetRoomList()[0].playerCount, 1);
    ASSERT_TRUE(c.createRoom(1, "B", matchOptions()));
    EXPECT_TRUE(c.net(1).isMasterClient());
    // Actor numbers are counted per room, so none is carried over from the last one.
    EXPECT_EQ(c.net(1).localPlayer().actorNumber, 1);
    EXPECT_EQ(c.net(1).playerList().size(), 1u);
}

// Objects that are part of a map are not created through the network: each client builds its own,
// and the view id fixed in the template ties the copies together. They behave as room objects,
// with calls from anyone and the stream from the master.
TEST(ClusterRooms, SceneObjectsCarryCallsAndTheMastersStream) {
    ClusterOptions o = withTemplates(2);
    o.content = [](Content& content) {
        addTestTemplates(content);
        content.addTemplate("Chat", [](GameObject& root) {
            // The same on all clients because they share the template; differing ids would leave
            // the copies unconnected.
            root.AddComponent<NetworkView>()->viewID = 7;
            root.AddComponent<Probe>();
        });
    };
    Cluster c(o);
    ASSERT_TRUE(c.createRoom(0, "A", matchOptions()));
    ASSERT_TRUE(c.joinRoom(1, "A"));
    // Each client loads its own copy, as a map scene would.
    GameObject* chat0 = c.world(0).instantiate("Chat");
    GameObject* chat1 = c.world(1).instantiate("Chat");
    ASSERT_TRUE(chat0 && chat1);
    EXPECT_TRUE(chat0->GetComponent<NetworkView>()->isMine());
    EXPECT_FALSE(chat1->GetComponent<NetworkView>()->isMine());
    chat1->GetComponent<NetworkView>()->RPC("Mark", RpcTarget::All, std::string(" hello"));
    chat0->GetComponent<Probe>()->value = 42;
    ASSERT_TRUE(c.stepUntil([&] { return !chat1->GetComponent<Probe>()->received.empty(); }));
    EXPECT_EQ(chat1->GetComponent<Probe>()->received.back(), 42);
    // The master writes the stream and must not read back its own data.
    EXPECT_TRUE(chat0->GetComponent<Probe>()->received.empty());
    // The two spaces are intended: one ends the journal's prefix, the other begins the text that
    // was sent.
    EXPECT_TRUE(journal(c.world(0)).has("call  hello"));
    EXPECT_TRUE(journal(c.world(1)).has("call  hello"));
}

}  // namespace
}  // namespace sk::test

namespace sk::test {
namespace {

// A template may switch its root off while being built, so the view must get its id and be
// registered without waiting for the object to become active. The second half checks that a bad
// region ends in a clean disconnect with a reason.
TEST(ClusterRooms, InactiveTemplatesStillGetTheirViewAndUnknownRegionsAreRefused) {
    ClusterOptions o = withTemplates(2);
    o.content = [](Content& content) {
        addTestTemplates(content);
        content.addTemplate("Sleeper", [](GameObject& root) {
            root.AddComponent<NetworkView>();
            root.SetActive(false);
        });
    };
    Cluster c(o);
    ASSERT_TRUE(c.createRoom(0, "A", matchOptions()));
    ASSERT_TRUE(c.joinRoom(1, "A"));
    GameObject* s = c.net(0).Instantiate("Sleeper", {}, Quaternion{1, 0, 0, 0});
    ASSERT_NE(s, nullptr);
    const int id = s->GetComponent<NetworkView>()->viewID;
    EXPECT_EQ(c.net(0).GetView(id), s->GetComponent<NetworkView>());
    ASSERT_TRUE(c.stepUntil([&] { return c.net(1).GetView(id) != nullptr; }));
    EXPECT_EQ(c.net(1).GetView(id)->ownerActorNr(), 1);

    // Joins the cluster as an extra client, so the two already in the room are not disturbed by
    // its failed connection.
    int other = c.addClient();
    recorder(c.world(other));
    c.net(other).Connect("moon", "1.0");
    ASSERT_TRUE(c.stepUntil([&] { return c.net(other).state() == ClientState::Disconnected; }));
    EXPECT_TRUE(journal(c.world(other)).has("disconnected: unknown region \"moon\""));
}

}  // namespace
}  // namespace sk::test

namespace sk::test {
namespace {

// Two seconds of one owner streaming over a lossy, jittery link; returns what the other client read.
std::vector<int> streamOverLossyLink(uint64_t seed, int serializationRate) {
    ClusterOptions o = withTemplates(2, LinkConditions{40, 30, 25});
    // The seed decides jitter and loss, so equal arguments replay the same run.
    o.seed = seed;
    Cluster c(o);
    c.createRoom(0, "A", matchOptions());
    c.joinRoom(1, "A");
    c.net(0).serializationRate = serializationRate;
    GameObject* obj = c.net(0).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
    const int id = obj->GetComponent<NetworkView>()->viewID;
    // The hundred frames start when the other side has the object, so its creation time does not
    // eat into the measured period.
    c.stepUntil([&] { return probeOf(c.world(1), id) != nullptr; });
    for (int f = 0; f < 100; ++f) {
        // The value is the frame number, so the returned list tells which frames' states got
        // through and not just how many.
        obj->GetComponent<Probe>()->value = f;
        c.step();
    }
    auto* p = probeOf(c.world(1), id);
    // If the object did not arrive, the result is an empty list, which the caller's lower bound
    // rejects.
    return p ? p->received : std::vector<int>{};
}

// Ten ticks a second for two seconds are 20 sent; with a quarter lost about 15 arrive. The bounds
// of 10 and 20 leave room for chance below the mean and allow no more than were sent.
TEST(ClusterStreams, RateAndLossFollowTheSettingsAndTheSeed) {
    const auto a = streamOverLossyLink(3, 10);
    // Ten ticks a second for two seconds, a quarter of them lost on the way.
    EXPECT_GE(a.size(), 10u);
    EXPECT_LE(a.size(), 20u);
    EXPECT_EQ(a, streamOverLossyLink(3, 10)) << "the same seed plays the same";
    EXPECT_NE(a, streamOverLossyLink(4, 10));
    // Twice the rate sends about 40 ticks over the same link, so more must arrive even after the
    // losses.
    const auto fast = streamOverLossyLink(3, 20);
    EXPECT_GT(fast.size(), a.size());
}

}  // namespace
}  // namespace sk::test

namespace sk::test {
namespace {

TEST(ClusterRobustness, DamagedRelayMessagesNeverBreakAClient) {
    Cluster c(withTemplates(2));
    ASSERT_TRUE(c.createRoom(0, "A", matchOptions()));
    ASSERT_TRUE(c.joinRoom(1, "A"));
    GameObject* obj = c.net(0).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
    const int id = obj->GetComponent<NetworkView>()->viewID;
    c.step(5);
    // Valid messages aimed at the live room: several name the real object or its players, so a
    // damaged one still gets past decoding at times and tests the handlers as well as the parser.
    const std::vector<NetMessage> samples{
        PlayerEntered{{9, "Ghost", false, {{"TeamName", std::string("Zombie")}}}, false},
        PlayerLeft{9},
        MasterChanged{2, 7},
        PropertiesChanged{0, 1, {{"Team1Score", int32_t(3)}}},
        PropertiesChanged{2, 1, {{"TeamName", std::string("Soldier")}}},
        RpcDelivered{id, "GetVehicleDamage", 1, 5, {2.0f, PlayerRef{1}}},
        RpcDelivered{id, "Mark", 1, 5, {std::string("x")}},
        ObjectCreated{Instantiate{3001, "Probe", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}}, 3,
                      3, 0, 0},
        ObjectDestroyed{3001},
        OwnerChanged{id, 2, 1},
        OwnershipRequested{id, 1},
        StreamBundle{0, {{id, 0, {Vector3{1, 2, 3}, int32_t(4)}}}},
        Refused{NetOperation::Instantiate, NetError::QuotaExceeded, "no", 3001},
        RoomList{{}, 0, 0, 0},
        JoinComplete{},
    };
    // A fixed start makes each run send the same sequence, so a failure can be repeated.
    uint64_t state = 99;
    auto next = [&] {
        // Unsigned arithmetic wraps by definition, which is what this generator relies on.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The upper bits are used because the low bits of such a generator repeat after short
        // periods, which would show in the small remainders taken below.
        return static_cast<uint32_t>(state >> 33);
    };
    for (int round = 0; round < 400; ++round) {
        auto bytes = *encodeMessage(samples[next() % samples.size()]);
        // None, one or two bytes are changed. Undamaged messages stay in the mix, so the client's
        // state keeps moving between the damaged ones.
        const int flips = next() % 3;
        // The mask lies between 1 and 255, so each change really alters the byte; a mask of 0
        // would leave it as it was.
        for (int f = 0; f < flips; ++f)
            bytes[next() % bytes.size()] ^= uint8_t(1 + next() % 255);
        // Peer 2 is client 1. Using both delivery kinds sends the messages through the ordered and
        // the unordered path.
        c.network().server().send(2, bytes, next() % 2 ? Delivery::Reliable : Delivery::Unreliable);
        // Eight messages share a step, so several of them can meet in one frame.
        if (round % 8 == 0) c.step();
    }
    c.step(10);
    // None of the samples ends the session, so both clients must still be in the room: the one
    // that got the messages and the one beside it.
    EXPECT_TRUE(c.net(1).inRoom());
    EXPECT_TRUE(c.net(0).inRoom());
}

}  // namespace
}  // namespace sk::test
