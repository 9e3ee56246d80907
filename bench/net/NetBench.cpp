// Speed of the network layer: encoding and decoding a tick's stream, the relay's work per tick for a
// full room, and one frame of a twelve-client match on the in-process network; and a long soak of
// object churn that shows whether the relay's tables stay bounded.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/net/INetworkCallbacks.h"
#include "platform/net/LocalNetwork.h"
#include "platform/net/Messages.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "services/relay/RelayHost.h"
#include "services/relay/RelayRoom.h"

namespace sk {
namespace {

// The shape of a player character's tick: position, rotation, name, look target, team, animations...
std::vector<NetValue> characterTick(int i) {
    // Just the x of the two positions follows i. The other values are fixed, so every entry
    // carries the same eleven types in the same order and the runs with 1, 12 and 64 entries
    // differ in entry count, not in shape.
    return {Vector3{float(i), 1, 2},
            Quaternion{1, 0, 0, 0},
            std::string("Player 512"),
            Vector3{float(i), 2, 3},
            Quaternion{1, 0, 0, 0},
            std::string("Soldier"),
            std::string("RunForward"),
            std::string("Null"),
            std::string("AK47"),
            std::string("Rifle"),
            false};
}

void BM_StreamBundleRoundTrip(benchmark::State& state) {
    // Entry ids run 1001, 2001, 3001 and so on, the same player * 1000 + 1 pattern that
    // BM_RelayTick uses.
    StreamBundle b{1000, {}};
    for (int i = 0; i < state.range(0); ++i)
        b.entries.push_back({1001 + i * 1000, 0, characterTick(i)});
    // Built once outside the loop, so filling the bundle is not part of the measured time.
    const NetMessage m = b;
    size_t bytes = 0;
    for (auto _ : state) {
        auto enc = encodeMessage(m);
        auto dec = decodeMessage(*enc);
        bytes = enc->size();
        benchmark::DoNotOptimize(dec);
    }
    state.counters["bytes"] = double(bytes);
    // An item is one entry rather than one bundle, which makes the rates for the different sizes
    // comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StreamBundleRoundTrip)->Arg(1)->Arg(12)->Arg(64);

// The relay's share of one tick: every player's stream update in, one bundle per player out.
void BM_RelayTick(benchmark::State& state) {
    const int players = int(state.range(0));
    Log log;
    log.setLevel(LogLevel::Warning);
    RelayConfig cfg;
    // Both stream limit values are far above the single update per player sent each iteration, so
    // throttling should not shape the result.
    cfg.streams = RateLimit{1e9, 1e9};
    Relay relay(cfg, log);
    // Setup happens at time 0. Player 1 comes first because its CreateRoom must precede the
    // JoinRoom of the others.
    for (int p = 1; p <= players; ++p) {
        relay.connected(p, 0);
        relay.receive(p, Hello{netlimits::kProtocolVersion, "1.0", "eu", "P"}, 0);
        if (p == 1)
            relay.receive(p, CreateRoom{"A", 255, true, true, {}, {}, ""}, 0);
        else
            relay.receive(p, JoinRoom{"A", ""}, 0);
        // Each player owns one object whose id the stream updates below must repeat: player 12
        // gets 12001.
        relay.receive(
            p, Instantiate{p * 1000 + 1, "Soldier", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}},
            0);
    }
    (void)relay.takeOutput();
    // The relay is handed its time as an argument, so the loop can run simulated ticks back to
    // back without waiting.
    double now = 0;
    for (auto _ : state) {
        now += 100;
        // The tick values are built inside the loop, so their cost counts towards the result.
        for (int p = 1; p <= players; ++p)
            relay.receive(p, StreamUpdate{{{p * 1000 + 1, 0, characterTick(p)}}}, now);
        relay.update(now);
        // Taking the output every round keeps one tick's bundles from piling up on the next. The
        // setup traffic was taken and dropped before the loop for the same reason.
        auto out = relay.takeOutput();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * players);
}
BENCHMARK(BM_RelayTick)->Arg(12)->Arg(64);

class Mover : public Component, public INetSerializable {
public:
    void OnSerializeNetworkView(NetStream& stream, bool isWriting) override {
        // Starts as the current position, which is what gets sent when writing. When reading,
        // Serialize replaces it and the result goes back to the transform.
        Vector3 p = transform()->position();
        stream.Serialize(p);
        if (!isWriting) transform()->setPosition(p);
        // Padding that brings the stream to ten values. The reader drops them, but still has to
        // take them out.
        for (int i = 0; i < 9; ++i) {
            int32_t v = i;
            stream.Serialize(v);
        }
    }
};

// One frame (20 ms) of twelve clients in one room, each owning one streamed object.
void BM_ClusterFrame(benchmark::State& state) {
    const int clients = int(state.range(0));
    // One Content is shared by all worlds, so "Soldier" names the same template in each.
    auto content = std::make_shared<Content>();
    content->addTemplate("Soldier", [](GameObject& root) {
        root.AddComponent<NetworkView>();
        root.AddComponent<Mover>();
    });
    LocalNetwork net(1);
    net.setConditions(LinkConditions{30, 5, 1});
    Log relayLog;
    relayLog.setEchoLevel(LogLevel::Off);
    RelayHost relay(net.server(), RelayConfig{}, relayLog);
    std::vector<std::unique_ptr<World>> worlds;
    // The network clock moves first, then the relay, then the worlds. The 20 ms here and the 0.02
    // s of each world step are the same span and must be changed together.
    auto frame = [&] {
        net.advance(20);
        relay.update();
        for (auto& w : worlds)
            w->step(0.02f);
    };
    for (int i = 0; i < clients; ++i) {
        World::Options o;
        o.content = content;
        o.seed = uint64_t(i + 1);
        worlds.push_back(std::make_unique<World>(o));
        worlds.back()->log().setEchoLevel(LogLevel::Off);
        auto& c = worlds.back()->system<NetworkClient>();
        c.setConnector(net.connector());
        c.Connect("eu", "1.0");
        // Waits at most 20 frames, 400 ms of simulated time. Running out is not handled here; the
        // check before the measurement catches it.
        for (int f = 0; f < 20 && !c.insideLobby(); ++f)
            frame();
        RoomOptions room;
        room.maxPlayers = clients;
        // Client 0 gets up to 20 frames to enter its new room before client 1 starts, so the room
        // can be joined by name.
        if (i == 0)
            c.CreateRoom("A", room);
        else
            c.JoinRoom("A");
        for (int f = 0; f < 20 && !c.inRoom(); ++f)
            frame();
        World::Scope scope(*worlds.back());
        c.Instantiate("Soldier", {float(i), 0, 0}, Quaternion{1, 0, 0, 0});
    }
    // One simulated second for the last joins and creations to reach everyone.
    for (int f = 0; f < 50; ++f)
        frame();
    // Every world must list all players and hold one Mover for each, 12 * 12 = 144 Movers in all.
    // Otherwise the timing would describe a smaller match.
    for (auto& w : worlds)
        if (w->system<NetworkClient>().playerList().size() != size_t(clients) ||
            w->findObjectsOfType<Mover>().size() != size_t(clients)) {
            state.SkipWithError("the cluster did not come together");
            return;
        }
    // Taken after setup, so the joining traffic stays out of the messages per frame.
    const uint64_t before = relay.messagesOut();
    for (auto _ : state)
        frame();
    state.counters["relay msgs/frame"] = double(relay.messagesOut() - before) / double(state.iterations());
}
BENCHMARK(BM_ClusterFrame)->Arg(12)->Unit(benchmark::kMicrosecond);

// A long match's churn of networked objects, in simulated time: twelve clients on a slow, jittery and
// lossy network, each firing a shot object every few frames (a buffered call on it; it lands a second
// later and is destroyed, half through the client and half by the game), respawning its character every 10 s,
// and taking a room vehicle over now and then. Reports what the relay's object table, its buffered log and
// the clients' views hold at the start, at most and at the end, and whether any creation or take-over went
// wrong.
void BM_ObjectChurnSoak(benchmark::State& state) {
    const int clients = 12;
    // The argument is the length of the match in simulated minutes, not the running time.
    const int minutes = int(state.range(0));
    auto content = std::make_shared<Content>();
    content->addTemplate("Soldier", [](GameObject& root) {
        root.AddComponent<NetworkView>()->latestOnlyCalls = {"SetOnVehicle"};
        root.AddComponent<Mover>();
    });
    // A shot has no streaming component; its load is the creation, the buffered call and the
    // destruction.
    content->addTemplate("Shot", [](GameObject& root) { root.AddComponent<NetworkView>(); });
    content->addTemplate("Car", [](GameObject& root) {
        // The car is the one object whose ownership the clients ask for, so it alone sets this
        // option.
        root.AddComponent<NetworkView>()->ownershipTransfer = OwnershipOption::Takeover;
        root.AddComponent<Mover>();
    });
    for (auto _ : state) {
        LocalNetwork net(7);
        net.setConditions(LinkConditions{40, 20, 5});
        Log relayLog;
        relayLog.setEchoLevel(LogLevel::Off);
        RelayHost relay(net.server(), RelayConfig{}, relayLog);
        // Declared after the network and the relay, so the worlds are destroyed first, while both
        // still exist.
        std::vector<std::unique_ptr<World>> worlds;
        auto frame = [&] {
            net.advance(20);
            relay.update();
            for (auto& w : worlds)
                w->step(0.02f);
        };
        auto client = [&](int i) -> NetworkClient& { return worlds[size_t(i)]->system<NetworkClient>(); };
        std::vector<int> soldiers(clients, 0);  // view ids: the relay may refuse one and it goes
        for (int i = 0; i < clients; ++i) {
            World::Options o;
            o.content = content;
            o.seed = uint64_t(i + 1);
            worlds.push_back(std::make_unique<World>(o));
            worlds.back()->log().setEchoLevel(LogLevel::Off);
            auto& c = client(i);
            c.setConnector(net.connector());
            c.Connect("eu", "1.0");
            for (int f = 0; f < 50 && !c.insideLobby(); ++f)
                frame();
            RoomOptions room;
            room.maxPlayers = clients;
            if (i == 0)
                c.CreateRoom("A", room);
            else
                c.JoinRoom("A");
            for (int f = 0; f < 50 && !c.inRoom(); ++f)
                frame();
            World::Scope scope(*worlds.back());
            soldiers[size_t(i)] = c.Instantiate("Soldier", {float(i), 0, 0}, Quaternion{1, 0, 0, 0})
                                      ->GetComponent<NetworkView>()
                                      ->viewID;
        }
        GameObject* car = nullptr;
        {
            World::Scope scope(*worlds[0]);
            car = client(0).InstantiateRoomObject("Car", {}, Quaternion{1, 0, 0, 0});
        }
        // Zero means there is no car, and the ownership requests below are then skipped.
        const int carId = car ? car->GetComponent<NetworkView>()->viewID : 0;
        for (int f = 0; f < 100; ++f)
            frame();
        // The key is the region and version given to Connect, joined by a slash. The pointer is
        // read until the last counter, so it relies on the room staying in the relay; no client
        // leaves it during the soak.
        const RelayRoom* room = relay.relay().findRoom("eu/1.0", "A");
        if (!room || room->players.size() != size_t(clients)) {
            state.SkipWithError("the room did not fill");
            return;
        }
        // A sum over all clients, so an object known everywhere counts twelve times. Twelve
        // soldiers and a car come to 13 * 12 = 156 views.
        auto views = [&] {
            size_t n = 0;
            for (int i = 0; i < clients; ++i)
                n += client(i).viewCount();
            return n;
        };
        const size_t objects0 = room->objects.size(), buffered0 = room->buffered.size(), views0 = views();
        size_t objectsMax = objects0, bufferedMax = buffered0, viewsMax = views0;
        int failedCreations = 0, shots = 0, landed = 0;
        // Each shot lives a second before it lands.
        constexpr int kShotFrames = 50;
        // Each queue is in firing order, so the oldest shot is at the front and the landing loop
        // can stop at the first one not yet due.
        std::vector<std::deque<std::pair<int, int>>> flying(clients);  // (frame fired, view id)
        // At 50 frames a second, ten minutes make 30000 frames.
        const int frames = minutes * 60 * 50;
        for (int f = 0; f < frames; ++f) {
            for (int i = 0; i < clients; ++i) {
                World& w = *worlds[size_t(i)];
                World::Scope scope(w);
                auto& c = client(i);
                auto& mine = flying[size_t(i)];
                // A shot fired at frame 10 lands at frame 60.
                while (!mine.empty() && mine.front().first + kShotFrames <= f) {
                    NetworkView* shot = c.GetView(mine.front().second);  // gone if the relay refused it
                    mine.pop_front();
                    if (!shot) continue;
                    // The count is shared by all clients: odd landings go through the client, even
                    // ones through the world. Shots whose view is gone are not counted.
                    if (++landed % 2)
                        c.Destroy(shot);
                    else
                        w.destroy(shot->gameObject());
                }
                // Adding i staggers the clients: client 0 fires at frames 0, 5, 10 and client 1 at
                // 4, 9, 14, so two or three fire in any frame. With a life of 50 frames each
                // client has about ten shots in flight, roughly 120 in all.
                if ((f + i) % 5 == 0) {
                    GameObject* shot = c.Instantiate("Shot", {}, Quaternion{1, 0, 0, 0});
                    if (!shot) {
                        ++failedCreations;
                        continue;
                    }
                    ++shots;
                    shot->GetComponent<NetworkView>()->RPC("Hit", RpcTarget::OthersBuffered, int32_t(f));
                    mine.emplace_back(f, shot->GetComponent<NetworkView>()->viewID);
                }
                // Looked up afresh each frame and null once the view is gone, which the uses below
                // allow for.
                NetworkView* soldier = c.GetView(soldiers[size_t(i)]);
                // The offsets 37 * i stay below 500 and differ, so no two clients respawn in the
                // same frame: client 0 does at frame 0, client 1 at 463.
                if ((f + 37 * i) % 500 == 0) {  // died and respawned
                    if (soldier) w.destroy(soldier->gameObject());
                    // Runs even if the old soldier is missing, so a client that lost its soldier
                    // gets a new one at its next turn.
                    GameObject* again = c.Instantiate("Soldier", {float(i), 0, 0}, Quaternion{1, 0, 0, 0});
                    soldier = again ? again->GetComponent<NetworkView>() : nullptr;
                    soldiers[size_t(i)] = soldier ? soldier->viewID : 0;
                    if (!soldier) ++failedCreations;
                }
                if (soldier && (f + i) % 50 == 0)
                    soldier->RPC("SetOnVehicle", RpcTarget::AllBuffered, int32_t(f % 4));
                // Each client asks every 250 frames, 5 s, unless it already owns the car. The
                // offsets spread the requests 11 frames apart, from client 11 at frame 129 to
                // client 0 at frame 250.
                if (carId && (f + 11 * i) % 250 == 0)
                    if (auto* v = c.GetView(carId); v && !v->isMine()) v->RequestOwnership();
            }
            frame();
            // The maxima are sampled after each whole frame, so a peak inside a frame does not
            // show.
            objectsMax = std::max(objectsMax, room->objects.size());
            bufferedMax = std::max(bufferedMax, room->buffered.size());
            viewsMax = std::max(viewsMax, views());
        }
        // Shots still in flight are removed and given two simulated seconds to clear, so that the
        // end counts can be compared with the start counts.
        for (int i = 0; i < clients; ++i)
            for (auto& [at, id] : flying[size_t(i)])
                client(i).Destroy(client(i).GetView(id));
        for (int f = 0; f < 100; ++f)
            frame();
        state.counters["shots"] = double(shots);
        state.counters["failed creations"] = double(failedCreations);
        state.counters["relay objects start"] = double(objects0);
        state.counters["relay objects max"] = double(objectsMax);
        state.counters["relay objects end"] = double(room->objects.size());
        state.counters["buffered start"] = double(buffered0);
        state.counters["buffered max"] = double(bufferedMax);
        state.counters["buffered end"] = double(room->buffered.size());
        state.counters["client views start"] = double(views0);
        state.counters["client views max"] = double(viewsMax);
        state.counters["client views end"] = double(views());
    }
}
// One iteration is a whole match with its setup. The counters are assigned rather than summed, so
// they describe that single run.
BENCHMARK(BM_ObjectChurnSoak)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace sk

BENCHMARK_MAIN();
