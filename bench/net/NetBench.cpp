// Speed of the network layer: encoding and decoding a tick's stream, the relay's work per tick for a
// full room, and one frame of a twelve-client match on the in-process network.
#include <benchmark/benchmark.h>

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

namespace sk {
namespace {

// The shape of a player character's tick: position, rotation, name, look target, team, animations...
std::vector<NetValue> characterTick(int i) {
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
    StreamBundle b{1000, {}};
    for (int i = 0; i < state.range(0); ++i)
        b.entries.push_back({1001 + i * 1000, 0, characterTick(i)});
    const NetMessage m = b;
    size_t bytes = 0;
    for (auto _ : state) {
        auto enc = encodeMessage(m);
        auto dec = decodeMessage(*enc);
        bytes = enc->size();
        benchmark::DoNotOptimize(dec);
    }
    state.counters["bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StreamBundleRoundTrip)->Arg(1)->Arg(12)->Arg(64);

// The relay's share of one tick: every player's stream update in, one bundle per player out.
void BM_RelayTick(benchmark::State& state) {
    const int players = int(state.range(0));
    Log log;
    log.setLevel(LogLevel::Warning);
    RelayConfig cfg;
    cfg.streams = RateLimit{1e9, 1e9};
    Relay relay(cfg, log);
    for (int p = 1; p <= players; ++p) {
        relay.connected(p, 0);
        relay.receive(p, Hello{netlimits::kProtocolVersion, "1.0", "eu", "P"}, 0);
        if (p == 1)
            relay.receive(p, CreateRoom{"A", 255, true, true, {}, {}, ""}, 0);
        else
            relay.receive(p, JoinRoom{"A", ""}, 0);
        relay.receive(
            p, Instantiate{p * 1000 + 1, "Soldier", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}},
            0);
    }
    (void)relay.takeOutput();
    double now = 0;
    for (auto _ : state) {
        now += 100;
        for (int p = 1; p <= players; ++p)
            relay.receive(p, StreamUpdate{{{p * 1000 + 1, 0, characterTick(p)}}}, now);
        relay.update(now);
        auto out = relay.takeOutput();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * players);
}
BENCHMARK(BM_RelayTick)->Arg(12)->Arg(64);

class Mover : public Component, public INetSerializable {
public:
    void OnSerializeNetworkView(NetStream& stream, bool isWriting) override {
        Vector3 p = transform()->position();
        stream.Serialize(p);
        if (!isWriting) transform()->setPosition(p);
        for (int i = 0; i < 9; ++i) {
            int32_t v = i;
            stream.Serialize(v);
        }
    }
};

// One frame (20 ms) of twelve clients in one room, each owning one streamed object.
void BM_ClusterFrame(benchmark::State& state) {
    const int clients = int(state.range(0));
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
        for (int f = 0; f < 20 && !c.insideLobby(); ++f)
            frame();
        RoomOptions room;
        room.maxPlayers = clients;
        if (i == 0)
            c.CreateRoom("A", room);
        else
            c.JoinRoom("A");
        for (int f = 0; f < 20 && !c.inRoom(); ++f)
            frame();
        World::Scope scope(*worlds.back());
        c.Instantiate("Soldier", {float(i), 0, 0}, Quaternion{1, 0, 0, 0});
    }
    for (int f = 0; f < 50; ++f)
        frame();
    for (auto& w : worlds)
        if (w->system<NetworkClient>().playerList().size() != size_t(clients) ||
            w->findObjectsOfType<Mover>().size() != size_t(clients)) {
            state.SkipWithError("the cluster did not come together");
            return;
        }
    const uint64_t before = relay.messagesOut();
    for (auto _ : state)
        frame();
    state.counters["relay msgs/frame"] = double(relay.messagesOut() - before) / double(state.iterations());
}
BENCHMARK(BM_ClusterFrame)->Arg(12)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sk

BENCHMARK_MAIN();
