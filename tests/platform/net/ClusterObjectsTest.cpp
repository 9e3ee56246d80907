// Networked objects and buffered calls across clients over a slow, jittery and lossy network: who wins
// an object two players ask for at once, what a late joiner replays after someone left, the buffered-call
// quota, and objects destroyed by the game.
#include <gtest/gtest.h>

#include "NetTestObjects.h"
#include "support/net/Cluster.h"

namespace sk::test {
namespace {

// One-way delay and jitter in milliseconds, then loss in percent. A cluster step is 20 ms, so the
// base delay alone is two steps each way, and nothing sent in one frame can be answered in the
// next.
constexpr LinkConditions kRoughLink{40, 30, 10};

ClusterOptions rough(int clients) {
    ClusterOptions o;
    o.clients = clients;
    o.link = kRoughLink;
    o.content = addTestTemplates;
    return o;
}

RoomOptions room() {
    RoomOptions o;
    o.customRoomProperties = {{"MapName", std::string("Warehouse")}};
    return o;
}

// Keeps the journal's remote-call lines in the order they ran and drops the rest, such as joins
// and creations. Comparing the whole result therefore catches a missing call, an extra one and a
// wrong order alike.
std::vector<std::string> calls(World& w) {
    std::vector<std::string> out;
    for (auto& l : journal(w).lines)
        if (l.rfind("call ", 0) == 0) out.push_back(l);
    return out;
}

// The key joins region and version, then comes the room name. A missing room fails the expectation
// and yields a static empty room, so the caller's checks go on without a null dereference. Call it
// again after stepping instead of holding the reference, since the relay may drop the room.
const RelayRoom& relayRoom(Cluster& c, const std::string& name = "A") {
    const RelayRoom* r = c.relay().relay().findRoom("eu/1.0", name);
    EXPECT_NE(r, nullptr);
    static const RelayRoom none;
    return r ? *r : none;
}

// Both requests go out before any step, so neither client can know of the other's. The relay has
// to settle them: one becomes owner, the other is told of the refusal, and all four clients must
// then agree on the owner.
TEST(ClusterObjects, TwoPlayersTakingTheSameCarOnOneFrameEndWithOneDriver) {
    Cluster c(rough(4));
    ASSERT_TRUE(c.createRoom(0, "A", room()));
    for (int i = 1; i < 4; ++i)
        ASSERT_TRUE(c.joinRoom(i, "A"));
    GameObject* car = c.net(0).InstantiateRoomObject("Car", {}, Quaternion{1, 0, 0, 0});
    const int id = car->GetComponent<NetworkView>()->viewID;
    ASSERT_TRUE(
        c.stepUntil([&] { return c.net(1).GetView(id) && c.net(2).GetView(id) && c.net(3).GetView(id); }));
    // The returned recorder is not used; the call is made for its effect on the world, ahead of
    // the requests whose refusals are read from the journal below.
    for (int i = 1; i < 3; ++i)
        recorder(c.world(i));
    c.net(1).GetView(id)->RequestOwnership();
    c.net(2).GetView(id)->RequestOwnership();
    int bothDrove = 0;
    // A hundred frames are two seconds, many round trips on this link, so the contest is settled
    // by the end. The check runs on each frame because a brief double ownership would be gone from
    // the final state.
    for (int f = 0; f < 100; ++f) {
        c.step();
        bothDrove += c.net(1).GetView(id)->isMine() && c.net(2).GetView(id)->isMine();
    }
    EXPECT_EQ(bothDrove, 0) << "frames on which both believed they drove";
    const int driver = c.net(1).GetView(id)->isMine() ? 1 : 2;
    // Maps 1 to 2 and 2 to 1, the two contenders.
    const int loser = 3 - driver;
    EXPECT_TRUE(c.net(driver).GetView(id)->isMine());
    EXPECT_FALSE(c.net(loser).GetView(id)->isMine());
    EXPECT_TRUE(journal(c.world(loser)).has(str("ownership refused ", id)));
    EXPECT_FALSE(journal(c.world(driver)).has(str("ownership refused ", id)));
    // Clients entered in index order, so client i has actor number i + 1: if client 2 won,
    // everyone must name actor 3 as owner.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.net(i).GetView(id)->ownerActorNr(), driver + 1) << "client " << i;
    // The loser, now up to date, may take it over in turn.
    c.net(loser).GetView(id)->RequestOwnership();
    // The two waits are separate because jitter lets the news reach the winner and the former
    // driver at different times.
    ASSERT_TRUE(c.stepUntil([&] { return c.net(loser).GetView(id)->isMine(); }));
    ASSERT_TRUE(c.stepUntil([&] { return !c.net(driver).GetView(id)->isMine(); }));
}

// Buffered calls live as long as the object they were made on, not as long as their sender. Client
// 1 marks the room's car, client 0's soldier and its own object, then leaves; the third call goes
// with its object, so a newcomer replays two.
TEST(ClusterObjects, ALateJoinerReplaysTheCallsOfAPlayerWhoLeftOnObjectsThatOutliveHim) {
    Cluster c(rough(3));
    ASSERT_TRUE(c.createRoom(0, "A", room()));
    ASSERT_TRUE(c.joinRoom(1, "A"));
    GameObject* car = c.net(0).InstantiateRoomObject("Car", {}, Quaternion{1, 0, 0, 0});
    const int carId = car->GetComponent<NetworkView>()->viewID;
    GameObject* soldier = c.net(0).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
    const int soldierId = soldier->GetComponent<NetworkView>()->viewID;
    ASSERT_TRUE(c.stepUntil([&] { return c.net(1).GetView(carId) && c.net(1).GetView(soldierId); }));
    GameObject* own = c.net(1).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
    c.net(1).GetView(carId)->RPC("Mark", RpcTarget::AllBuffered, std::string("car dented"));
    c.net(1).GetView(soldierId)->RPC("Mark", RpcTarget::OthersBuffered, std::string("soldier swapped"));
    own->GetComponent<NetworkView>()->RPC("Mark", RpcTarget::AllBuffered, std::string("leaver's own"));
    // Gives the calls 400 ms to reach the relay before their sender leaves.
    c.step(20);
    ASSERT_TRUE(c.net(1).LeaveRoom());
    // Client 0 seeing itself alone shows that the relay has handled the departure, so the newcomer
    // joins a room already cleared of the leaver's objects.
    ASSERT_TRUE(c.stepUntil([&] { return c.net(0).playerList().size() == 1; }));
    ASSERT_TRUE(c.joinRoom(2, "A"));
    c.step(30);
    EXPECT_EQ(calls(c.world(2)), (std::vector<std::string>{"call car dented", "call soldier swapped"}));
    // The newcomer's own count of the log has to match the relay's, because a client checks the
    // quota against its own count before it sends.
    EXPECT_EQ(c.net(2).bufferedCallCount(), 2u);
    EXPECT_EQ(relayRoom(c).buffered.size(), 2u);
}

// The quota covers the room's whole log, not each player's part. With a quota of 3, b1 from one
// player plus a1 and a2 from the other fill it, and a3 is refused before it runs anywhere.
TEST(ClusterObjects, ABufferedCallPastTheQuotaRunsNowhereAndLatestOnlyCallsNeverPileUp) {
    ClusterOptions o = rough(3);
    o.relay.bufferedCallQuota = 3;
    Cluster c(o);
    ASSERT_TRUE(c.createRoom(0, "A", room()));
    ASSERT_TRUE(c.joinRoom(1, "A"));
    EXPECT_EQ(c.net(1).bufferedCallQuota(), 3u);
    recorder(c.world(0));
    GameObject* a = c.net(0).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
    GameObject* b = c.net(1).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
    ASSERT_TRUE(c.stepUntil([&] { return c.net(0).GetView(b->GetComponent<NetworkView>()->viewID); }));
    b->GetComponent<NetworkView>()->RPC("Mark", RpcTarget::AllBuffered, std::string("b1"));
    // Client 0 must have counted b1 before it sends. Otherwise it would reckon with an empty log
    // and let a3 through, and the order expected below would not be fixed either.
    ASSERT_TRUE(c.stepUntil([&] { return c.net(0).bufferedCallCount() == 1; }));
    auto* va = a->GetComponent<NetworkView>();
    for (const char* text : {"a1", "a2", "a3"})
        va->RPC("Mark", RpcTarget::AllBuffered, std::string(text));
    c.step(30);
    const std::vector<std::string> everywhere{"call b1", "call a1", "call a2"};
    EXPECT_EQ(calls(c.world(0)), everywhere) << "the call past the quota did not run on its sender";
    EXPECT_EQ(calls(c.world(1)), everywhere);
    EXPECT_EQ(recorder(c.world(0)).lastError, NetError::QuotaExceeded);
    EXPECT_NE(recorder(c.world(0)).lastMessage.find("Mark"), std::string::npos);

    // Destroying an object frees its share of the log; a latest-only call then keeps one entry.
    ASSERT_TRUE(c.net(0).Destroy(a));
    GameObject* seat = c.net(0).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
    auto* vs = seat->GetComponent<NetworkView>();
    // A new buffered call of a listed method replaces the earlier one on the same view. Ten calls
    // thus fit where two places are free; piling up, the third would break the quota.
    vs->latestOnlyCalls = {"Mark"};
    for (int i = 0; i < 10; ++i)
        vs->RPC("Mark", RpcTarget::AllBuffered, str("seat ", i));
    c.step(30);
    // Three entries, less a1 and a2 that went with their object, plus one for the seat: b1 and
    // "seat 9" remain.
    EXPECT_EQ(c.net(0).bufferedCallCount(), 2u);
    EXPECT_EQ(relayRoom(c).buffered.size(), 2u);
    EXPECT_TRUE(journal(c.world(1)).has("call seat 9"));
    ASSERT_TRUE(c.joinRoom(2, "A"));
    c.step(30);
    EXPECT_EQ(calls(c.world(2)), (std::vector<std::string>{"call b1", "call seat 9"}));
    EXPECT_EQ(c.net(2).bufferedCallCount(), 2u);
}

// World-level destruction is passed on to the room when the destroying client controls the object:
// its owner, or the master for a room object. Destroying a copy of someone else's object stays
// local, so the relay, the owner and later joiners keep it.
TEST(ClusterObjects, AnObjectTheGameDestroysGoesOnTheRelayOnlyWhenItIsOurs) {
    Cluster c(rough(3));
    ASSERT_TRUE(c.createRoom(0, "A", room()));
    ASSERT_TRUE(c.joinRoom(1, "A"));
    GameObject* mine = c.net(1).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
    GameObject* kept = c.net(1).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
    GameObject* car = c.net(0).InstantiateRoomObject("Car", {}, Quaternion{1, 0, 0, 0});
    // The ids are read now because the objects themselves are destroyed further down, while the
    // checks go on asking for them.
    const int mineId = mine->GetComponent<NetworkView>()->viewID;
    const int keptId = kept->GetComponent<NetworkView>()->viewID;
    const int carId = car->GetComponent<NetworkView>()->viewID;
    mine->GetComponent<NetworkView>()->RPC("Mark", RpcTarget::AllBuffered, std::string("hit"));
    ASSERT_TRUE(c.stepUntil([&] { return c.net(0).GetView(keptId) && c.net(1).GetView(carId); }));
    c.world(1).destroy(mine);                                    // the owner's own object
    c.world(0).destroy(car);                                     // a room object, by the master
    c.world(0).destroy(c.net(0).GetView(keptId)->gameObject());  // someone else's: only our copy
    ASSERT_TRUE(c.stepUntil([&] { return !c.net(0).GetView(mineId) && !c.net(1).GetView(carId); }));
    c.step(10);
    // Of three objects just the one destroyed by a non-owner is left. The buffered "hit" was made
    // on the owner's destroyed object and must have gone with it.
    EXPECT_EQ(relayRoom(c).objects.size(), 1u);
    EXPECT_EQ(relayRoom(c).objects.count(keptId), 1u);
    EXPECT_TRUE(relayRoom(c).buffered.empty());
    EXPECT_NE(c.net(1).GetView(keptId), nullptr);
    ASSERT_TRUE(c.joinRoom(2, "A"));
    c.step(20);
    EXPECT_EQ(c.net(2).GetView(mineId), nullptr);
    EXPECT_EQ(c.net(2).GetView(carId), nullptr);
    EXPECT_NE(c.net(2).GetView(keptId), nullptr);
    EXPECT_TRUE(calls(c.world(2)).empty());
}

TEST(ClusterObjects, ManyCreationsAndDestructionsLeaveTheTablesAndViewIdsAsTheyWere) {
    ClusterOptions o = rough(2);
    // The churn below is far above what the rate limits let a player do; they are not what is tested.
    o.relay.control = RateLimit{1e6, 1e6};
    o.relay.calls = RateLimit{1e6, 1e6};
    Cluster c(o);
    ASSERT_TRUE(c.createRoom(0, "A", room()));
    ASSERT_TRUE(c.joinRoom(1, "A"));
    for (int i = 0; i < 2; ++i)
        recorder(c.world(i));
    // A standing object with a buffered call, as a player's character would have.
    GameObject* standing = c.net(0).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
    standing->GetComponent<NetworkView>()->RPC("Mark", RpcTarget::AllBuffered, std::string("spawned"));
    ASSERT_TRUE(c.stepUntil([&] { return c.net(1).viewCount() == c.net(0).viewCount(); }));
    c.step(10);
    // The baseline is read after the standing object and its call have settled: one object and one
    // log entry. The churn has to bring every table back to these numbers.
    const size_t objects = relayRoom(c).objects.size(), buffered = relayRoom(c).buffered.size();
    const size_t views0 = c.net(0).viewCount(), views1 = c.net(1).viewCount();
    ASSERT_EQ(objects, 1u);
    ASSERT_EQ(buffered, 1u);

    // More creations per player than a player has view ids; half destroyed through the client, half
    // by the game (a corpse removed, a shot that hit).
    int created = 0;
    // 30 rounds of 40 objects make 1200 creations per client, 2400 in all, more than one player
    // has view ids. It can work only if the ids of destroyed objects are handed out again.
    for (int round = 0; round < 30; ++round) {
        for (int i = 0; i < 2; ++i) {
            std::vector<GameObject*> made;
            for (int k = 0; k < 40; ++k) {
                GameObject* obj = c.net(i).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0});
                ASSERT_NE(obj, nullptr) << "round " << round;
                obj->GetComponent<NetworkView>()->RPC("Mark", RpcTarget::OthersBuffered, std::string("x"));
                made.push_back(obj);
                ++created;
            }
            // Two steps equal the link's base delay, so destruction follows while creations and
            // calls may still be on their way.
            c.step(2);
            for (size_t k = 0; k < made.size(); ++k)
                if (k % 2)
                    ASSERT_TRUE(c.net(i).Destroy(made[k]));
                else
                    c.world(i).destroy(made[k]);
        }
        c.step(3);
    }
    EXPECT_GT(created / 2, netlimits::kViewsPerActor);
    ASSERT_TRUE(c.stepUntil([&] {
        return relayRoom(c).objects.size() == objects && c.net(0).viewCount() == views0 &&
               c.net(1).viewCount() == views1;
    }));
    // The counts already match here; the extra 400 ms would expose a late message that brings an
    // object or a call back.
    c.step(20);
    EXPECT_EQ(relayRoom(c).objects.size(), objects);
    EXPECT_EQ(relayRoom(c).buffered.size(), buffered);
    EXPECT_EQ(c.net(0).bufferedCallCount(), buffered);
    EXPECT_EQ(c.net(1).bufferedCallCount(), buffered);
    EXPECT_EQ(recorder(c.world(0)).refusals + recorder(c.world(1)).refusals, 0)
        << recorder(c.world(0)).lastMessage << recorder(c.world(1)).lastMessage;
    EXPECT_NE(c.net(0).Instantiate("Probe", {}, Quaternion{1, 0, 0, 0}), nullptr);
}

TEST(ClusterRooms, AJoinTurnedAwayForTheRelaysRateIsTriedAgainWithBackOff) {
    struct Case {
        const char* name;
        RateLimit control;
        bool joins;
    };
    // The handshake, two pings and the lobby take four tokens, a first join (or the creation) the fifth,
    // and every second's ping one more.
    const Case cases[] = {
        {"the relay catches up", RateLimit{2, 5}, true},
        {"it never does", RateLimit{0.5, 5}, false},
    };
    // The limit is tokens per second and burst. At 2 per second, less one for the ping, a token is
    // gained each second and a retry gets in; at 0.5 the pings use up more than is refilled, so
    // the retries run out.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ClusterOptions o = rough(2);
        o.relay.control = k.control;
        Cluster c(o);
        ASSERT_TRUE(c.createRoom(0, "A", room()));
        Recorder& r = recorder(c.world(1));
        ASSERT_TRUE(c.connect(1));
        // Joining a room that does not exist spends the fifth token, so the real join below meets
        // an empty bucket.
        ASSERT_TRUE(c.net(1).JoinRoom("Nowhere"));
        ASSERT_TRUE(c.stepUntil([&] { return r.lastError == NetError::RoomNotFound; }));
        r.lastError = NetError::None;
        ASSERT_TRUE(c.net(1).JoinRoom("A"));
        // This line is journalled when the client gives up, not on each refusal, so it marks the
        // final outcome.
        const auto failed = [&] {
            return journal(c.world(1)).has("join failed: too many JoinRoom messages per second");
        };
        ASSERT_TRUE(c.stepUntil([&] { return c.net(1).inRoom() || failed(); }, 10))
            << "the client was left waiting";
        EXPECT_TRUE(c.world(1).log().contains("trying again"));
        EXPECT_EQ(c.net(1).inRoom(), k.joins);
        EXPECT_EQ(failed(), !k.joins);
        if (!k.joins) {
            // Giving up must return the client to the lobby, where it can choose a room again.
            EXPECT_TRUE(c.net(1).insideLobby());
        }
    }
}

}  // namespace
}  // namespace sk::test
