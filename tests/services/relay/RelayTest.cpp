// The relay's room logic, driven with decoded messages and read back per peer.
#include <gtest/gtest.h>

#include "platform/core/Str.h"

#include "platform/core/Log.h"
#include "services/relay/Relay.h"

namespace sk {
namespace {

class RelayFixture : public ::testing::Test {
protected:
    // Built in a lambda because the echo has to be off before the relay gets the log. The log and
    // the configuration are declared ahead of the relay, whose initialiser uses both.
    Log log = [] {
        Log l{"relay"};
        l.setEchoLevel(LogLevel::Off);
        return l;
    }();
    RelayConfig config = [] {
        RelayConfig c;
        // Small enough that three buffered calls fill a room.
        c.bufferedCallQuota = 3;
        return c;
    }();
    // A test that changes the configuration afterwards builds a new relay from it.
    std::unique_ptr<Relay> relay = std::make_unique<Relay>(config, log);
    // The clock, in milliseconds. It moves only when a test moves it, so deadlines, ticks and rate
    // limits come out the same on each run.
    double now = 0;
    // Messages pile up per peer in the order they were sent; tests clear the map when they want to
    // see just what a later step causes.
    std::map<PeerId, std::vector<NetMessage>> inbox;

    // Moves the relay's output into the inboxes. An encodedSize of 0 means the message is held as
    // an object; otherwise its bytes lie at encodedAt in the buffer returned by takenBytes(), and
    // are decoded here so that tests see both kinds alike.
    void pump() {
        for (auto& o : relay->takeOutput()) {
            if (o.encodedSize == 0) {
                inbox[o.peer].push_back(o.message);
                continue;
            }
            // A bundle written by hand must read back as one well-formed message.
            auto m = decodeMessage(relay->takenBytes().data() + o.encodedAt, o.encodedSize);
            ASSERT_TRUE(m.ok()) << m.error();
            inbox[o.peer].push_back(*m);
        }
    }
    // Delivers one message and collects the answers at once. Stream data is the exception: it goes
    // out on a tick, so those tests call update() and pump() themselves.
    void send(PeerId p, const NetMessage& m) {
        relay->receive(p, m, now);
        pump();
    }
    // Takes a peer through connecting, the greeting and entering the lobby. Region and version
    // together choose the lobby, so the defaults lead to the one that findRoom() knows as
    // "eu/1.0".
    PeerId hello(PeerId p, const std::string& version = "1.0", const std::string& region = "eu") {
        relay->connected(p, now);
        send(p, Hello{netlimits::kProtocolVersion, version, region, "P" + std::to_string(p)});
        send(p, JoinLobby{});
        return p;
    }
    // Copies the messages of one type out of a peer's inbox, in order of arrival, and leaves the
    // inbox as it was.
    template <class M>
    std::vector<M> got(PeerId p) {
        std::vector<M> out;
        for (auto& m : inbox[p])
            if (auto* x = std::get_if<M>(&m)) out.push_back(*x);
        return out;
    }
    // When there is no such message it reports a failure and returns a default one, so the
    // caller's next comparison does not read from an empty vector.
    template <class M>
    M last(PeerId p) {
        auto all = got<M>(p);
        EXPECT_FALSE(all.empty()) << "peer " << p << " got no " << typeid(M).name();
        return all.empty() ? M{} : all.back();
    }
    std::vector<Refused> refusals(PeerId p) { return got<Refused>(p); }
    // MapName is set as a property and also named as visible in the lobby.
    void createRoom(PeerId p, const std::string& name, int maxPlayers = 4, const std::string& password = "") {
        send(p, CreateRoom{
                    name, maxPlayers, true, true, {{"MapName", std::string("Dust")}}, {"MapName"}, password});
    }
    // Peers 1 to `peers` through the handshake into the lobby; peer 1 makes room "A" and peer 2 joins it.
    void twoInRoomA(PeerId peers = 2) {
        // Peers from 3 upwards stay in the lobby, ready to play the late joiner. Player numbers
        // follow the order of joining, so peers 1 and 2 are players 1 and 2 in the room.
        for (PeerId p = 1; p <= peers; ++p)
            hello(p);
        createRoom(1, "A");
        send(2, JoinRoom{"A", ""});
    }
};

TEST_F(RelayFixture, HandshakeRefusesWrongProtocolAndUnknownRegion) {
    relay->connected(1, now);
    // One version too new is enough: the peer is told why and then closed, without a welcome.
    send(1, Hello{netlimits::kProtocolVersion + 1, "1.0", "eu", "a"});
    EXPECT_EQ(last<Kicked>(1).code, NetError::VersionMismatch);
    ASSERT_EQ(relay->takeClosed().size(), 1u);

    relay->connected(2, now);
    send(2, Hello{netlimits::kProtocolVersion, "1.0", "mars", "a"});
    EXPECT_EQ(last<Kicked>(2).code, NetError::UnknownRegion);

    relay->connected(3, now);
    send(3, JoinLobby{});
    // A message sent before the greeting is refused, and the peer learns that it is not connected
    // yet.
    EXPECT_EQ(last<Refused>(3).code, NetError::NotConnected);
}

TEST_F(RelayFixture, PeersThatNeverSayHelloAreClosedAfterTheDeadline) {
    relay->connected(1, now);
    relay->connected(2, now);
    now += 1000;
    relay->connected(3, now);
    send(2, Hello{netlimits::kProtocolVersion, "1.0", "eu", "P2"});
    // Peer 1 connected at 0 and has now waited 500 ms past the limit. Peer 3 connected at 1000 and
    // has 500 ms to go, so only peer 1 may be closed.
    now += config.helloTimeoutMs - 500;  // 1 is past its deadline, 3 is not
    relay->update(now);
    pump();
    // Taking the list empties it; each entry pairs a peer with the reason for closing it.
    auto closed = relay->takeClosed();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].first, 1u);
    EXPECT_NE(closed[0].second.find("no hello"), std::string::npos) << closed[0].second;
    EXPECT_EQ(last<Kicked>(1).code, NetError::NotConnected);
    // Now peer 3 is 500 ms over its own limit. Its time ran from its own connection, not from the
    // relay's start.
    now += 1000;
    relay->update(now);
    closed = relay->takeClosed();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].first, 3u);
    now += 60'000;  // the one that said hello stays
    relay->update(now);
    EXPECT_TRUE(relay->takeClosed().empty());
}

TEST_F(RelayFixture, EmptyLobbiesGoAndTheirNumberIsBounded) {
    // Every peer a version of its own: failed joins, rooms made and left, and leaving the relay.
    for (PeerId p = 1; p <= 200; ++p) {
        // A version of its own gives each peer a lobby of its own, so a lobby left behind would
        // show up in the count at the end.
        hello(p, str("build-", p));
        send(p, JoinRoom{"nowhere", ""});
        send(p, CreateRoom{"Arena", 4, true, true, {}, {}, ""});
        send(p, LeaveRoom{});
        relay->disconnected(p, now);
        relay->update(now);
    }
    EXPECT_EQ(relay->lobbyCount(), 0u);
    EXPECT_EQ(relay->roomCount(), 0u);

    config.maxLobbies = 3;
    // The new relay sees the same peer numbers again, so the inboxes are cleared of what the old
    // one sent.
    relay = std::make_unique<Relay>(config, log);
    inbox.clear();
    for (PeerId p = 1; p <= 3; ++p)
        hello(p, str("v", p));
    EXPECT_TRUE(relay->takeClosed().empty());
    hello(4, "v4");  // a fourth lobby is one too many
    hello(5, "v1");  // an existing one is fine
    auto closed = relay->takeClosed();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].first, 4u);
    // The limit counts lobbies, not peers: peer 4 would need a fourth lobby and is sent away,
    // while peer 5 goes into the one peer 1 opened.
    EXPECT_EQ(last<Kicked>(4).code, NetError::QuotaExceeded);
    EXPECT_EQ(last<Welcome>(5).peerId, 5);
    relay->disconnected(4, now);
    EXPECT_EQ(relay->lobbyCount(), 3u);
    // Peer 2 was alone in its lobby, so leaving ends it, and v6 takes the third place beside v1
    // and v3.
    relay->disconnected(2, now);  // v2 is empty now and makes room
    hello(6, "v6");
    EXPECT_TRUE(relay->takeClosed().empty());
    EXPECT_EQ(relay->lobbyCount(), 3u);
}

TEST_F(RelayFixture, LobbiesAreSeparatePerVersionAndRegion) {
    hello(1, "1.0");
    hello(2, "2.0");
    hello(3, "1.0", "us");
    hello(4, "1.0");
    // Drops the lists sent on entering the lobby, so what follows comes from the new room.
    inbox.clear();
    createRoom(1, "Room 1: TDM");
    // Only the same region and version hear of it.
    ASSERT_FALSE(got<RoomList>(4).empty());
    auto list = last<RoomList>(4);
    ASSERT_EQ(list.rooms.size(), 1u);
    EXPECT_EQ(list.rooms[0].name, "Room 1: TDM");
    EXPECT_EQ(list.rooms[0].playerCount, 1);
    EXPECT_EQ(list.playersInRooms, 1);
    // Peers 1 and 4 share this lobby; the other two are on the same relay but are not counted.
    EXPECT_EQ(list.playersOnline, 2);
    EXPECT_TRUE(got<RoomList>(2).empty());
    EXPECT_TRUE(got<RoomList>(3).empty());
    // And cannot join it by name.
    send(2, JoinRoom{"Room 1: TDM", ""});
    EXPECT_EQ(last<Refused>(2).code, NetError::RoomNotFound);
}

// Each failure has a code of its own and exactly one answer. None of the cases may change the
// room, because the joins at the end rely on peer 2 still being outside and one place being free.
TEST_F(RelayFixture, CreateAndJoinFailuresCarryCodes) {
    hello(1);
    hello(2);
    hello(3);
    createRoom(1, "A", 2, "pw");
    struct Case {
        PeerId peer;
        NetMessage message;
        NetError code;
    };
    // Peer 2 is in the lobby and peer 1 in the room, so the same kinds of message fail for
    // different reasons: NotInRoom for the one, UnknownObject for the other. "PW" fails because
    // passwords are compared with regard to case.
    const Case cases[] = {
        {2, CreateRoom{"A", 4, true, true, {}, {}, ""}, NetError::RoomExists},
        {2, JoinRoom{"B", ""}, NetError::RoomNotFound},
        {2, JoinRoom{"A", "PW"}, NetError::WrongPassword},
        {2, JoinRoom{"A", ""}, NetError::WrongPassword},
        {2, CreateRoom{"", 4, true, true, {}, {}, ""}, NetError::InvalidArgument},
        {1, JoinRoom{"A", "pw"}, NetError::AlreadyInRoom},
        {2, RpcCall{5, "X", RpcTarget::All, 0, {}}, NetError::NotInRoom},
        {2, DestroyObject{1001}, NetError::NotInRoom},
        {2, RequestOwnership{1001, 0}, NetError::NotInRoom},
        {2, TransferOwnership{1001, 1}, NetError::NotInRoom},
        {1, DestroyObject{1999}, NetError::UnknownObject},
        {1, RequestOwnership{1999, 0}, NetError::UnknownObject},
        {1, TransferOwnership{1999, 0}, NetError::UnknownObject},
    };
    for (auto& c : cases) {
        // Cleared for each case, so the count of one covers this message alone.
        inbox.clear();
        send(c.peer, c.message);
        ASSERT_EQ(refusals(c.peer).size(), 1u) << messageName(c.message);
        EXPECT_EQ(refusals(c.peer)[0].code, c.code)
            << messageName(c.message) << ": " << refusals(c.peer)[0].message;
    }
    send(2, JoinRoom{"A", "pw"});
    EXPECT_EQ(last<RoomJoined>(2).actorNumber, 2);
    // Peer 2 has taken the last of two places. Peer 3 gives the right password, so it is the size
    // of the room that turns it away.
    send(3, JoinRoom{"A", "pw"});
    EXPECT_EQ(last<Refused>(3).code, NetError::RoomFull);
    EXPECT_EQ(last<Refused>(3).message, "room \"A\" is full");
}

TEST_F(RelayFixture, RoomListNeverCarriesThePassword) {
    hello(1);
    hello(2);
    createRoom(1, "Locked", 4, "hunter2");
    auto list = last<RoomList>(2);
    ASSERT_EQ(list.rooms.size(), 1u);
    EXPECT_TRUE(list.rooms[0].hasPassword);
    // Looks through the text of each value as well as the keys, since the password could slip out
    // under another name.
    for (auto& [k, v] : list.rooms[0].properties)
        EXPECT_EQ(describe(v).find("hunter2"), std::string::npos);
    EXPECT_EQ(list.rooms[0].properties.count("Password"), 0u);
}

TEST_F(RelayFixture, LateJoinerGetsSnapshotInOrder) {
    hello(1);
    hello(2);
    createRoom(1, "A");
    // The first number names whose properties are written: 0 is the room, any other a player.
    send(1, SetProperties{0, {{"RefTime", 3.5f}}, {}});
    send(1, SetProperties{1, {{"TeamName", std::string("Soldier")}}, {}});
    send(1, Instantiate{1001, "Soldier", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}});
    send(1, RpcCall{1001, "SetOnVehicle", RpcTarget::AllBuffered, 0, {int32_t(7)}});
    // Not buffered, so it reaches those present and is missing from the replay below.
    send(1, RpcCall{1001, "HideBody", RpcTarget::All, 0, {}});
    send(1, RpcCall{1001, "TeleportPosition", RpcTarget::OthersBuffered, 0, {Vector3{1, 2, 3}}});
    inbox.clear();
    send(2, JoinRoom{"A", ""});
    std::vector<std::string> order;
    for (auto& m : inbox[2])
        order.push_back(messageName(m));
    // The order lets a joiner build the room as it reads: the room and its master first, then the
    // players, then the objects, and after them the calls made on those objects. JoinComplete
    // marks the end of the snapshot.
    const std::vector<std::string> expected{"RoomJoined",   "PlayerEntered", "PlayerEntered", "ObjectCreated",
                                            "RpcDelivered", "RpcDelivered",  "JoinComplete"};
    EXPECT_EQ(order, expected);
    auto joined = std::get<RoomJoined>(inbox[2][0]);
    EXPECT_TRUE(sameValue(joined.properties.at("RefTime"), 3.5f));
    EXPECT_EQ(joined.masterActor, 1);
    auto first = std::get<PlayerEntered>(inbox[2][1]);
    // The snapshot flag separates players who were already there from real arrivals.
    EXPECT_TRUE(first.snapshot);
    EXPECT_TRUE(sameValue(first.player.properties.at("TeamName"), std::string("Soldier")));
    EXPECT_EQ(std::get<RpcDelivered>(inbox[2][4]).method, "SetOnVehicle");
    EXPECT_EQ(std::get<RpcDelivered>(inbox[2][5]).method, "TeleportPosition");
    // The one already there hears of a newcomer, not a snapshot.
    auto entered = last<PlayerEntered>(1);
    EXPECT_FALSE(entered.snapshot);
    EXPECT_EQ(entered.player.actorNumber, 2);
}

TEST_F(RelayFixture, BufferedCallsDropWithTheirObjectAndSenderAndHaveAQuota) {
    twoInRoomA(3);
    send(1, Instantiate{1001, "Soldier", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}});
    send(1, Instantiate{1002, "Soldier", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}});
    // These three calls fill the quota. They come from two senders and touch two objects, which
    // shows that the room has one quota and not one per player or object.
    send(1, RpcCall{1001, "A1", RpcTarget::AllBuffered, 0, {}});
    send(1, RpcCall{1002, "A2", RpcTarget::AllBuffered, 0, {}});
    send(2, RpcCall{1002, "B1", RpcTarget::AllBuffered, 0, {}});
    inbox.clear();
    send(1, RpcCall{1002, "A3", RpcTarget::AllBuffered, 0, {}});
    EXPECT_EQ(last<Refused>(1).code, NetError::QuotaExceeded);
    EXPECT_TRUE(got<RpcDelivered>(2).empty()) << "a refused call is not delivered either";

    // Removing the object takes A1 with it, which leaves A2 and B1.
    send(1, DestroyObject{1001});
    EXPECT_EQ(relay->findRoom("eu/1.0", "A")->buffered.size(), 2u);
    // The leaver's call on an object that outlives him stays for later joiners.
    send(2, LeaveRoom{});
    // Reads the room's buffer itself; the replay to peer 3 further down shows the same from a
    // client's side.
    auto methods = [&] {
        std::vector<std::string> out;
        for (auto& b : relay->findRoom("eu/1.0", "A")->buffered)
            out.push_back(b.call.method);
        return out;
    };
    EXPECT_EQ(methods(), (std::vector<std::string>{"A2", "B1"}));
    inbox.clear();
    send(3, JoinRoom{"A", ""});
    ASSERT_EQ(got<RpcDelivered>(3).size(), 2u);
    EXPECT_EQ(got<RpcDelivered>(3)[1].method, "B1");
    EXPECT_EQ(got<RpcDelivered>(3)[1].senderActor, 2) << "still named after its sender";
    EXPECT_TRUE(got<RpcDelivered>(3)[1].buffered);
    // The joiner is told the quota of the room it enters.
    EXPECT_EQ(last<RoomJoined>(3).bufferedCallQuota, 3);
}

TEST_F(RelayFixture, ALeaversOwnObjectsTakeEveryCallOnThemAlong) {
    // Raised so that none of the calls below is refused for lack of room.
    config.bufferedCallQuota = 10;
    relay = std::make_unique<Relay>(config, log);
    twoInRoomA(3);
    send(1, Instantiate{1001, "Flag", {}, {1, 0, 0, 0}, 0, true, OwnershipOption::Takeover, {}});
    send(2, Instantiate{2001, "Soldier", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}});
    // Sent by the player who stays, yet it goes too, because the object it belongs to is destroyed
    // with its owner.
    send(1, RpcCall{2001, "DoSwapTeams", RpcTarget::AllBuffered, 0, {}});  // on the leaver's character
    send(2, RpcCall{2001, "SyncWeaponsRPC", RpcTarget::AllBuffered, 0, {}});
    send(2, RpcCall{1001, "Capture", RpcTarget::OthersBuffered, 0, {}});  // on a room object
    send(2, RpcCall{5, "OpenDoor", RpcTarget::AllBuffered, 0, {}});       // on a scene object
    send(2, LeaveRoom{});
    inbox.clear();
    send(3, JoinRoom{"A", ""});
    std::vector<std::string> replayed;
    for (auto& c : got<RpcDelivered>(3))
        replayed.push_back(c.method);
    // What counts is the fate of the object, not of the sender: the flag and the door remain after
    // player 2 has left, and so do his calls on them.
    EXPECT_EQ(replayed, (std::vector<std::string>{"Capture", "OpenDoor"}));
    EXPECT_EQ(got<ObjectCreated>(3).size(), 1u);
}

TEST_F(RelayFixture, LatestOnlyCallsKeepOneEntryPerObjectAndMethodWithinTheQuota) {
    twoInRoomA(3);
    send(1, Instantiate{1001, "Soldier", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}});
    send(1, Instantiate{1002, "Soldier", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}});
    // The last argument marks the call as latest-only, so it replaces the earlier one with the
    // same object and method.
    auto seat = [](int32_t view, int32_t seat) {
        return RpcCall{view, "SetOnVehicle", RpcTarget::AllBuffered, 0, {seat}, true};
    };
    // An ordinary call and two seats, one for each object, bring the buffer to its limit of 3.
    send(1, RpcCall{1001, "SyncWeaponsRPC", RpcTarget::AllBuffered, 0, {}});
    send(1, seat(1001, 1));
    send(1, seat(1002, 1));  // the same method on another object is its own entry
    inbox.clear();
    // The log is full (quota 3): a call that replaces one still fits, any other is refused.
    for (int32_t s = 2; s <= 5; ++s)
        send(1, seat(1001, s));
    EXPECT_TRUE(refusals(1).empty()) << refusals(1)[0].message;
    // The same object and method as a buffered entry, but without the mark it would be added and
    // not replace anything, so it does not fit.
    send(1, RpcCall{1001, "SetOnVehicle", RpcTarget::AllBuffered, 0, {int32_t(6)}});  // not latest-only
    EXPECT_EQ(last<Refused>(1).code, NetError::QuotaExceeded);
    // Marked as latest-only, but there is no earlier entry to replace, so it needs a place of its
    // own and is refused.
    send(1, RpcCall{1001, "Other", RpcTarget::OthersBuffered, 0, {}, true});
    EXPECT_EQ(last<Refused>(1).code, NetError::QuotaExceeded);
    // The four seats 2 to 5 all reached the players present; only the buffer keeps just the last.
    ASSERT_EQ(got<RpcDelivered>(2).size(), 4u);
    EXPECT_TRUE(got<RpcDelivered>(2)[0].buffered);
    EXPECT_TRUE(got<RpcDelivered>(2)[0].latestOnly);

    inbox.clear();
    send(3, JoinRoom{"A", ""});
    auto replay = got<RpcDelivered>(3);
    // A replacement goes to the end of the buffer and does not take the old entry's place, so the
    // seat on 1002 is now replayed before the newer one on 1001.
    ASSERT_EQ(replay.size(), 3u);
    EXPECT_EQ(replay[0].method, "SyncWeaponsRPC");
    EXPECT_EQ(replay[1].viewId, 1002);
    EXPECT_EQ(replay[2].viewId, 1001);
    EXPECT_TRUE(sameValue(replay[2].args[0], int32_t(5))) << "only the latest seat";
}

// The epoch counts an object's changes of owner. A request names the epoch its sender last saw and
// is granted only while that is still current, so two players who reach for the same object at
// once cannot both get it.
TEST_F(RelayFixture, AnOwnershipRequestIsGrantedOnlyForTheEpochItSaw) {
    for (PeerId p = 1; p <= 4; ++p)
        hello(p);
    createRoom(1, "A");
    for (PeerId p = 2; p <= 4; ++p)
        send(p, JoinRoom{"A", ""});
    send(1, Instantiate{1001, "Car", {}, {1, 0, 0, 0}, 0, true, OwnershipOption::Takeover, {}});
    send(1, Instantiate{1002, "Box", {}, {1, 0, 0, 0}, 0, true, OwnershipOption::Request, {}});
    inbox.clear();
    // Two drivers jump in on the same frame: the first wins, the second hears why.
    send(2, RequestOwnership{1001, 0});
    send(3, RequestOwnership{1001, 0});
    // Points into the room's own table, so later checks through it see the state after each
    // request. The car is not removed in this test.
    const auto* car = &relay->findRoom("eu/1.0", "A")->objects.at(1001);
    EXPECT_EQ(car->owner, 2);
    EXPECT_EQ(car->epoch, 1);
    // Peer 4 merely watches, so it shows how many changes were announced to the room.
    EXPECT_EQ(got<OwnerChanged>(4).size(), 1u) << "one hand-over only";
    auto refused = last<Refused>(3);
    EXPECT_EQ(refused.operation, NetOperation::Ownership);
    EXPECT_EQ(refused.code, NetError::CompareFailed);
    EXPECT_EQ(refused.viewId, 1001);
    EXPECT_NE(refused.message.find("player #2 drives it"), std::string::npos) << refused.message;
    // A copy that is behind cannot take the car from its driver; one that has caught up can.
    send(4, RequestOwnership{1001, 0});
    EXPECT_EQ(last<Refused>(4).code, NetError::CompareFailed);
    // The first grant raised the epoch from 0 to 1. Naming 1 shows that peer 4 has seen it, and
    // its takeover makes it 2.
    send(4, RequestOwnership{1001, 1});
    EXPECT_EQ(car->owner, 4);
    EXPECT_EQ(car->epoch, 2);
    // On-request objects: a stale request does not even reach the holder.
    inbox.clear();
    // Epoch 5 was never reached, so the request is refused on the epoch before the holder is
    // asked.
    send(3, RequestOwnership{1002, 5});
    EXPECT_EQ(last<Refused>(3).code, NetError::CompareFailed);
    EXPECT_TRUE(got<OwnershipRequested>(1).empty());
    // With the right epoch an on-request object is not handed over straight away: the request is
    // passed on to peer 1, who has to decide.
    send(3, RequestOwnership{1002, 0});
    EXPECT_EQ(last<OwnershipRequested>(1).requesterActor, 3);
}

TEST_F(RelayFixture, APasswordAmongTheRoomPropertiesIsNeverListedNorSent) {
    hello(1);
    hello(2);
    // The game keeps the password under "Password" and lists it among the lobby-visible keys.
    send(1, CreateRoom{"Locked",
                       4,
                       true,
                       true,
                       {{"MapName", std::string("Warehouse")}, {"Password", std::string("hunter2")}},
                       {"MapName", "Password"},
                       ""});
    hello(4);
    send(4, CreateRoom{"Open", 4, true, true, {{"Password", std::string()}}, {"Password"}, ""});
    auto list = last<RoomList>(2);
    ASSERT_EQ(list.rooms.size(), 2u);
    for (auto& room : list.rooms) {
        SCOPED_TRACE(room.name);
        EXPECT_EQ(room.hasPassword, room.name == "Locked");
        EXPECT_EQ(room.properties.count("Password"), 0u);
        for (auto& [k, v] : room.properties)
            EXPECT_EQ(describe(v).find("hunter2"), std::string::npos);
    }
    // listing() is what the room shows outside itself, so the key must be gone there and not just
    // in the message to clients.
    EXPECT_EQ(relay->findRoom("eu/1.0", "Locked")->listing().properties.count("Password"), 0u)
        << "nor published to a shared directory";
    // The relay checks it on joining; members never receive the text either.
    send(2, JoinRoom{"Locked", ""});
    EXPECT_EQ(last<Refused>(2).code, NetError::WrongPassword);
    inbox.clear();
    // The password taken from the properties works as if it had been given in its own field.
    send(2, JoinRoom{"Locked", "hunter2"});
    EXPECT_EQ(last<RoomJoined>(2).properties.count("Password"), 0u);
    // And nobody sets it afterwards as a plain property.
    send(2, SetProperties{0, {{"Password", std::string("mine")}}, {}});
    EXPECT_EQ(last<Refused>(2).code, NetError::NotAllowed);
    // Peer 1 hears nothing, since the refused write was not passed on. The inbox was cleared
    // before peer 2 joined.
    EXPECT_TRUE(got<PropertiesChanged>(1).empty());
}

TEST_F(RelayFixture, ARateLimitedJoinOrCreationIsRefusedAsThatOperation) {
    // A client waits on the answer to a join or a creation: a refusal that named another operation
    // would leave it waiting for ever.
    config.control = RateLimit{1, 2};
    // The second figure of the limit is the burst, 2. The clock does not move in this test, so a
    // spent bucket stays empty.
    relay = std::make_unique<Relay>(config, log);
    hello(1);  // the handshake and the lobby take both tokens
    hello(2);
    createRoom(1, "A");
    EXPECT_EQ(last<Refused>(1).operation, NetOperation::CreateRoom);
    EXPECT_EQ(last<Refused>(1).code, NetError::RateLimited);
    send(2, JoinRoom{"A", ""});
    EXPECT_EQ(last<Refused>(2).operation, NetOperation::JoinRoom);
    EXPECT_EQ(last<Refused>(2).code, NetError::RateLimited);
    send(2, Instantiate{2001, "Soldier", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}});
    // Instantiate draws on the same spent allowance and likewise names itself in the refusal.
    EXPECT_EQ(last<Refused>(2).operation, NetOperation::Instantiate);
    EXPECT_EQ(last<Refused>(2).viewId, 2001) << "so the client drops the object it built";
}

TEST_F(RelayFixture, PropertyWritesCheckWriterExpectedValuesAndQuota) {
    twoInRoomA();
    inbox.clear();
    // Peer 2 tries to write the properties of player 1, which are not its own.
    send(2, SetProperties{1, {{"Kills", int32_t(9)}}, {}});
    EXPECT_EQ(last<Refused>(2).code, NetError::NotAllowed);

    // The last argument lists values that must still hold; an empty variant means that the key
    // must not exist yet. The first writer succeeds, so the same message from the second no longer
    // matches.
    send(1, SetProperties{0, {{"Team1Score", int32_t(1)}}, {{"Team1Score", std::monostate{}}}});
    send(2, SetProperties{0, {{"Team1Score", int32_t(1)}}, {{"Team1Score", std::monostate{}}}});
    EXPECT_EQ(last<Refused>(2).code, NetError::CompareFailed);
    // This write expects the 1 that is stored now, so it goes through and makes 2. Peer 1 hears of
    // two changes, not three.
    send(2, SetProperties{0, {{"Team1Score", int32_t(2)}}, {{"Team1Score", int32_t(1)}}});
    EXPECT_TRUE(sameValue(relay->findRoom("eu/1.0", "A")->properties.at("Team1Score"), int32_t(2)));
    EXPECT_EQ(got<PropertiesChanged>(1).size(), 2u);

    inbox.clear();
    // Two blocks of 4000 bytes fit in the quota for one player and the third does not, though each
    // is acceptable by itself.
    send(1, SetProperties{1, {{"Big", ByteArray(4000)}}, {}});
    send(1, SetProperties{1, {{"Big2", ByteArray(4000)}}, {}});
    send(1, SetProperties{1, {{"Big3", ByteArray(4000)}}, {}});
    EXPECT_EQ(last<Refused>(1).code, NetError::QuotaExceeded);
    EXPECT_EQ(got<PropertiesChanged>(2).size(), 2u);
    // A write over the quota is dropped whole: nothing is stored, and peer 2 saw only the first
    // two.
    EXPECT_EQ(relay->findRoom("eu/1.0", "A")->players[0].properties.count("Big3"), 0u);
}

TEST_F(RelayFixture, MasterHandOverMovesRoomObjectsWithANewEpoch) {
    twoInRoomA(3);
    send(3, JoinRoom{"A", ""});
    // The id lies in player 2's block, so the refusal can only be about creating a room object
    // without being master.
    send(2, Instantiate{2001, "Car", {}, {1, 0, 0, 0}, 0, true, OwnershipOption::Takeover, {}});
    EXPECT_EQ(last<Refused>(2).code, NetError::NotAllowed) << "only the master creates room objects";
    // The other way round: a plain object is allowed for anyone, but 1001 lies in player 1's
    // block.
    send(2, Instantiate{1001, "Soldier", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}});
    EXPECT_EQ(last<Refused>(2).code, NetError::NotAllowed) << "ids come from the sender's own block";
    send(1, Instantiate{1001, "Car", {}, {1, 0, 0, 0}, 0, true, OwnershipOption::Takeover, {}});
    inbox.clear();
    // The master leaves. Player 2 follows as master and the term goes up to 2, while the car,
    // being a room object, stays.
    send(1, LeaveRoom{});
    auto mc = last<MasterChanged>(3);
    EXPECT_EQ(mc.actorNumber, 2);
    EXPECT_EQ(mc.term, 2);
    auto oc = last<OwnerChanged>(3);
    EXPECT_EQ(oc.viewId, 1001);
    // Owner 0 means that no player holds it; the master then drives it.
    EXPECT_EQ(oc.ownerActor, 0);
    EXPECT_EQ(oc.epoch, 1);
    EXPECT_TRUE(got<ObjectDestroyed>(3).empty()) << "room objects outlive their creator";
    // The old epoch's stream data is dropped, the new master's accepted.
    send(2, StreamUpdate{{{1001, 0, {int32_t(1)}}}});
    // Stream data waits for the next tick, so the clock has to move on before a missing bundle
    // proves anything.
    relay->update(now += 100);
    pump();
    EXPECT_TRUE(got<StreamBundle>(3).empty());
    send(2, StreamUpdate{{{1001, 1, {int32_t(2)}}}});
    relay->update(now += 100);
    pump();
    ASSERT_EQ(got<StreamBundle>(3).size(), 1u);
}

TEST_F(RelayFixture, TakeoverAndStaleStreamsAndCoalescedTicks) {
    for (PeerId p = 1; p <= 3; ++p)
        hello(p);
    createRoom(1, "A");
    send(2, JoinRoom{"A", ""});
    send(3, JoinRoom{"A", ""});
    send(1, Instantiate{1001, "Car", {}, {1, 0, 0, 0}, 0, true, OwnershipOption::Takeover, {}});
    send(2, Instantiate{2001, "Soldier", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}});
    // No epoch is given, so the default is sent. The soldier is Fixed and cannot be taken at all,
    // whereas the car allows a takeover without asking.
    send(3, RequestOwnership{2001});
    EXPECT_EQ(last<Refused>(3).code, NetError::NotAllowed);
    send(3, RequestOwnership{1001});
    EXPECT_EQ(last<OwnerChanged>(1).ownerActor, 3);
    inbox.clear();
    // After the takeover the car is at epoch 1, so this entry is out of date and must not show up
    // in a bundle.
    send(1, StreamUpdate{{{1001, 0, {int32_t(1)}}}});  // the master's old epoch
    send(3, StreamUpdate{{{1001, 1, {int32_t(3)}}}});
    send(2, StreamUpdate{{{2001, 0, {int32_t(2)}}}});
    send(2, StreamUpdate{{{2001, 0, {int32_t(22)}}}});  // newer state of the same object wins
    relay->update(now += 100);
    pump();
    auto b1 = got<StreamBundle>(1);
    ASSERT_EQ(b1.size(), 1u) << "one message per tick";
    ASSERT_EQ(b1[0].entries.size(), 2u);
    // Entries come in order of view id: first the car with 3 from its new driver, then the soldier
    // with 22, which replaced the 2 sent in the same tick.
    EXPECT_TRUE(sameValue(b1[0].entries[0].values[0], int32_t(3)));
    EXPECT_TRUE(sameValue(b1[0].entries[1].values[0], int32_t(22)));
    auto b3 = got<StreamBundle>(3);
    // Player 3 drives the car, so its bundle holds the soldier alone.
    ASSERT_EQ(b3.size(), 1u);
    ASSERT_EQ(b3[0].entries.size(), 1u) << "nobody gets its own state back";
}

// Streams go out as bytes put together by the relay itself. This compares them byte for byte with
// what encodeMessage gives for the same entries, including where a long list is split.
TEST_F(RelayFixture, BundlesAreTheBytesEncodeMessageWouldWriteAndSplitAtTheEntryLimit) {
    for (PeerId p = 1; p <= 3; ++p)
        hello(p);
    createRoom(1, "A");
    send(2, JoinRoom{"A", ""});
    send(3, JoinRoom{"A", ""});
    struct Case {
        const char* what;
        int fromOne, fromTwo;  // scene objects streamed by the master, player 2's own objects
    };
    send(2, Instantiate{2001, "Soldier", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}});
    send(2, Instantiate{2002, "Soldier", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}});
    // With 513 + 1 entries player 3 gets two messages, of 512 and 2. With exactly 512 it gets one,
    // and no empty second message may follow.
    const Case cases[] = {{"a few", 3, 2}, {"one past the limit", 513, 1}, {"exactly the limit", 512, 0}};
    int32_t round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        std::vector<StreamEntry> one, two;
        // The texts run from 0 to 6 characters, so the entries differ in size and a wrong length
        // or offset would shift the bytes after it. The round number makes each case's data new.
        for (int i = 0; i < c.fromOne; ++i)
            one.push_back({1 + i, 0, {Vector3{float(i), 1, 2}, std::string(i % 7, 'x'), int32_t(round)}});
        for (int i = 0; i < c.fromTwo; ++i)
            two.push_back({2001 + i, 0, {ByteArray{uint8_t(i), 2, 3}, bool(i % 2)}});
        // One update carries 300 entries at most here, so 513 are sent as 300 and 213, and the
        // relay has to gather them into one tick.
        for (size_t at = 0; at < one.size(); at += 300)
            for (PeerId p : {PeerId(1)}) {
                StreamUpdate u;
                u.entries.assign(one.begin() + at, one.begin() + std::min(one.size(), at + 300));
                send(p, u);
            }
        if (!two.empty()) send(2, StreamUpdate{two});
        inbox.clear();
        // pump() is left out on purpose: it would take the output and decode it, and the raw bytes
        // are needed below.
        relay->update(now += 100);
        // What player 3 must receive: everyone's entries in view id order, 512 at most per message.
        std::vector<StreamEntry> all = one;
        // Scene objects have ids from 1 and player 2's from 2001, so putting one list behind the
        // other already gives the order of view ids.
        all.insert(all.end(), two.begin(), two.end());
        std::vector<std::vector<uint8_t>> expected;
        for (size_t at = 0; at < all.size(); at += nl::kMaxStreamEntries) {
            // The bundle carries the time of the tick, so it is built with the value of now that
            // update() was just given.
            StreamBundle b{now, {}};
            b.entries.assign(all.begin() + at,
                             all.begin() + std::min(all.size(), at + nl::kMaxStreamEntries));
            expected.push_back(*encodeMessage(b));
        }
        std::vector<std::vector<uint8_t>> sent;
        size_t toOne = 0;
        for (auto& o : relay->takeOutput()) {
            // Messages held as objects are not stream bundles and have no bytes to compare.
            if (o.encodedSize == 0) continue;
            const uint8_t* b = relay->takenBytes().data() + o.encodedAt;
            if (o.peer == 3) sent.emplace_back(b, b + o.encodedSize);
            if (o.peer == 1) {
                auto m = decodeMessage(b, o.encodedSize);
                ASSERT_TRUE(m.ok()) << m.error();
                toOne += std::get<StreamBundle>(*m).entries.size();
            }
        }
        EXPECT_EQ(sent, expected);
        // Player 1 streamed the scene objects, so in the three cases it gets 2, 1 and 0 entries.
        EXPECT_EQ(toOne, two.size()) << "player 1 gets only the others' entries";
    }
}

TEST_F(RelayFixture, SustainedAbuseDisconnects) {
    config.abuseLimit = 5;
    relay = std::make_unique<Relay>(config, log);
    hello(1);
    // Six damaged messages against a limit of 5: each is still answered, and the peer is then told
    // to go and closed once.
    for (int i = 0; i < 6; ++i)
        relay->malformed(1, "field 'x': bad", now);
    pump();
    EXPECT_EQ(got<Refused>(1).size(), 6u);
    EXPECT_EQ(last<Kicked>(1).code, NetError::RateLimited);
    EXPECT_EQ(relay->takeClosed().size(), 1u);
}

TEST_F(RelayFixture, CallsPastTheRateAreRefused) {
    config.calls = RateLimit{10, 5};
    relay = std::make_unique<Relay>(config, log);
    hello(1);
    createRoom(1, "A");
    inbox.clear();
    // All eight calls arrive at the same instant. The burst of 5 lets five through, and the other
    // three are refused.
    for (int i = 0; i < 8; ++i)
        send(1, RpcCall{5, "Chat", RpcTarget::All, 0, {}});
    EXPECT_EQ(refusals(1).size(), 3u);
    EXPECT_EQ(refusals(1)[0].code, NetError::RateLimited);
    now += 1000;  // the bucket refills
    inbox.clear();
    send(1, RpcCall{5, "Chat", RpcTarget::All, 0, {}});
    EXPECT_TRUE(refusals(1).empty());
}

TEST_F(RelayFixture, StreamsPastTheRateAreDroppedAndWritesRefused) {
    config.streams = RateLimit{10, 2};
    config.writes = RateLimit{10, 1};
    // A tick this short means that each update() below sends what it has, so bundles are not
    // merged and can be counted.
    config.tickIntervalMs = 1;
    relay = std::make_unique<Relay>(config, log);
    twoInRoomA();
    send(1, Instantiate{1001, "Car", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}});
    inbox.clear();
    for (int i = 0; i < 5; ++i) {
        send(1, StreamUpdate{{{1001, 0, {int32_t(i)}}}});
        relay->update(now += 10);  // one tick each, too fast for the bucket to refill
        pump();
    }
    EXPECT_TRUE(refusals(1).empty()) << "excess stream data is dropped without an answer";
    auto bundles = got<StreamBundle>(2);
    // Only the first two updates had tokens, so the bundles carry the values 0 and 1. Values 2 to
    // 4 are lost without a message, as newer state is expected to follow anyway.
    ASSERT_EQ(bundles.size(), 2u);
    EXPECT_TRUE(sameValue(bundles[1].entries[0].values[0], int32_t(1)));
    // Property writes have a burst of 1. Unlike stream data, a write that is dropped must be
    // reported, or the sender would believe it was made.
    send(1, SetProperties{0, {{"a", int32_t(1)}}, {}});
    send(1, SetProperties{0, {{"b", int32_t(1)}}, {}});
    ASSERT_EQ(refusals(1).size(), 1u);
    EXPECT_EQ(refusals(1)[0].code, NetError::RateLimited);
    EXPECT_EQ(relay->findRoom("eu/1.0", "A")->properties.count("b"), 0u);
}

}  // namespace
}  // namespace sk

namespace sk {
namespace {

TEST(RelayDirectory, RelaysSharingADirectoryListEachOthersRoomsAndNames) {
    Log log;
    log.setEchoLevel(LogLevel::Off);
    // Two relays in one process share this object, which is how each learns of the other's rooms.
    auto directory = std::make_shared<InMemoryLobbyDirectory>();
    RelayConfig a, b;
    a.directory = b.directory = directory;
    a.relayId = "a";
    b.relayId = "b";
    Relay ra(a, log), rb(b, log);
    // Repeats the handshake for either relay; peer numbers belong to one relay, so both can have a
    // peer 1.
    auto hello = [](Relay& r, PeerId p, double now) {
        r.connected(p, now);
        r.receive(p, Hello{netlimits::kProtocolVersion, "1.0", "eu", "x"}, now);
        r.receive(p, JoinLobby{}, now);
    };
    hello(ra, 1, 0);
    hello(rb, 1, 0);
    hello(rb, 2, 0);
    (void)rb.takeOutput();
    ra.receive(1, CreateRoom{"Room 1: DM", 4, true, true, {}, {}, ""}, 0);
    (void)ra.takeOutput();
    rb.receive(1, CreateRoom{"Room 1: DM", 4, true, true, {}, {}, ""}, 0);
    auto out = rb.takeOutput();
    ASSERT_FALSE(out.empty());
    // Points into out, so it has to be used before out is assigned again.
    auto* refused = std::get_if<Refused>(&out.back().message);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->code, NetError::RoomExists) << "the name is held by the other relay";
    // A join for it is sent to the relay holding it; a join for a room nobody holds is refused.
    rb.receive(2, JoinRoom{"Room 1: DM", "any"}, 0);
    out = rb.takeOutput();
    ASSERT_FALSE(out.empty());
    auto* elsewhere = std::get_if<RoomElsewhere>(&out.back().message);
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_EQ(elsewhere->name, "Room 1: DM");
    // The address is the id of the relay holding the room. The password given was not judged here;
    // that is left to the relay that has the room.
    EXPECT_EQ(elsewhere->address, "a");
    rb.receive(2, JoinRoom{"Room 2: DM", ""}, 0);
    out = rb.takeOutput();
    ASSERT_FALSE(out.empty());
    ASSERT_NE(std::get_if<Refused>(&out.back().message), nullptr);
    EXPECT_EQ(std::get<Refused>(out.back().message).code, NetError::RoomNotFound);

    rb.update(1500);  // the periodic refresh picks up the other relay's room
    out = rb.takeOutput();
    int lists = 0;
    for (auto& o : out)
        if (auto* l = std::get_if<RoomList>(&o.message)) {
            ++lists;
            ASSERT_EQ(l->rooms.size(), 1u);
            EXPECT_EQ(l->rooms[0].name, "Room 1: DM");
            // One player on the first relay and two on this one.
            EXPECT_EQ(l->playersOnline, 3);
        }
    // One list for each of this relay's two peers.
    EXPECT_EQ(lists, 2);
    rb.update(3000);
    int again = 0;
    for (auto& o : rb.takeOutput())
        again += std::holds_alternative<RoomList>(o.message);
    EXPECT_EQ(again, 0) << "an unchanged list is not sent again";

    ra.receive(1, LeaveRoom{}, 3100);
    (void)ra.takeOutput();
    // The room was given up on the other relay after the last refresh, so it takes another one to
    // notice and send the empty list.
    rb.update(4600);
    bool emptied = false;
    for (auto& o : rb.takeOutput())
        if (auto* l = std::get_if<RoomList>(&o.message)) emptied = l->rooms.empty();
    EXPECT_TRUE(emptied);
}

}  // namespace
}  // namespace sk

namespace sk {
namespace {

// Every well-formed message in every state, and damaged copies of them: the relay answers or refuses,
// and never falls over.
TEST(RelayRobustness, DamagedAndOutOfPlaceMessagesNeverBreakTheRelay) {
    // The echo is turned off because thousands of refusals would otherwise flood the test output.
    Log log;
    log.setEchoLevel(LogLevel::Off);
    Relay relay(RelayConfig{}, log);
    // Besides what clients send, the list holds Welcome and StreamBundle, which go from the relay
    // to its peers and have no business coming in.
    const std::vector<NetMessage> samples{
        Hello{netlimits::kProtocolVersion, "1.0", "eu", "a"},
        JoinLobby{},
        CreateRoom{"R", 4, true, true, {{"k", int32_t(1)}}, {"k"}, "pw"},
        JoinRoom{"R", "pw"},
        SetProperties{0, {{"k", int32_t(2)}}, {{"k", int32_t(1)}}},
        SetProperties{2, {{"k", std::string("x")}}, {}},
        Instantiate{1001, "Soldier", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Takeover, {}},
        Instantiate{2001, "Car", {}, {1, 0, 0, 0}, 0, true, OwnershipOption::Request, {}},
        RpcCall{1001, "Mark", RpcTarget::AllBuffered, 0, {std::string("x")}},
        RpcCall{2001, "Mark", RpcTarget::Player, 1, {}},
        RpcCall{1001, "Seat", RpcTarget::OthersBuffered, 0, {int32_t(2)}, true},
        RequestOwnership{2001},
        RequestOwnership{1001, 1},
        TransferOwnership{1001, 2},
        StreamUpdate{{{1001, 0, {int32_t(1)}}, {5, 0, {}}}},
        DestroyObject{1001},
        LeaveRoom{},
        Ping{1},
        Welcome{1, 0},
        StreamBundle{0, {}},
    };
    // Encoded once; the loop damages copies, so these stay whole.
    std::vector<std::vector<uint8_t>> encoded;
    for (auto& m : samples)
        encoded.push_back(*encodeMessage(m));
    // A fixed start makes the run repeatable: a failure comes back with the same messages in the
    // same order.
    uint64_t state = 12345;
    auto next = [&] {
        // The multiplication wraps round in 64 bits. The shift drops the low 33 bits, the weaker
        // ones in this kind of generator, and keeps 31.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    };
    double now = 0;
    int decodedDamaged = 0;
    for (int round = 0; round < 3000; ++round) {
        // Only three peers, so that they meet in the same room. They also send before connecting,
        // connect twice and leave in the middle of things.
        const PeerId peer = 1 + next() % 3;
        if (next() % 50 == 0) relay.connected(peer, now);
        if (next() % 200 == 0) relay.disconnected(peer, now);
        auto bytes = encoded[next() % encoded.size()];
        // Up to two bytes are changed. The value for the XOR runs from 1 to 255, so one change
        // alone always alters its byte.
        const int flips = next() % 3;
        for (int f = 0; f < flips && !bytes.empty(); ++f)
            bytes[next() % bytes.size()] ^= uint8_t(1 + next() % 255);
        // The new length runs from 0 to the full size. Adding 1 also keeps the divisor from being
        // zero.
        if (next() % 4 == 0) bytes.resize(next() % (bytes.size() + 1));
        auto m = decodeMessage(bytes);
        if (m.ok()) {
            // Counts messages that were altered and still decoded, since these get past the
            // decoder to the room logic.
            decodedDamaged += flips > 0;
            relay.receive(peer, *m, now);
        } else {
            relay.malformed(peer, m.error(), now);
        }
        // Time moves 7 ms a round, 21 seconds in all, so deadlines, refills and ticks come into
        // play as well.
        now += 7;
        relay.update(now);
        for (auto& o : relay.takeOutput())
            ASSERT_TRUE(encodeMessage(o.message).ok()) << messageName(o.message);
        // The test plays the transport here: it reports the peers the relay wants closed as gone,
        // and they may connect again later.
        for (auto& [p, reason] : relay.takeClosed())
            relay.disconnected(p, now);
    }
    // Guards the test itself: if the decoder rejected each altered message, the loop would prove
    // little about the rooms.
    EXPECT_GT(decodedDamaged, 0) << "some damaged messages still decode and reach the room logic";
}

}  // namespace
}  // namespace sk
