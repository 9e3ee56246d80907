// The player character's network cost and frame cost: the bytes of the per-tick character stream a
// player receives in a full twelve-player room at 20 ticks a second, and the CPU time of one client
// world's frame while it shows eleven remote characters.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/player/CharacterAnimation.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerNetworkController.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Renderer.h"
#include "platform/core/World.h"
#include "platform/net/LocalNetwork.h"
#include "platform/net/Messages.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "platform/net/WireCodec.h"
#include "services/relay/RelayHost.h"

namespace sk {
namespace {

constexpr int kPlayers = 12;
constexpr int kTickRate = 20;

void addCharacter(Content& content) {
    content.addTemplate("benchCharacter", [](GameObject& root) {
        World& w = root.world();
        root.AddComponent<NetworkView>();
        GameObject* body = w.createObject("Body", root.transform());
        body->AddComponent<Renderer>();
        GameObject* look = w.createObject("LookTarget", root.transform());
        look->transform()->localPosition = {0, 1.6f, 2};
        root.AddComponent<PlayerDamage>();
        auto* anim = root.AddComponent<CharacterAnimation>();
        anim->animationSyncHelper = "RunForward_Rifle";
        anim->animationForHands = "Null";
        anim->activeWeapon = "AK47";
        anim->animationType = "Running";
        root.AddComponent<PlayerNetworkController>()->lookTarget = look->transform();
    });
}

// What one character writes per tick, as its owner's stream produces it.
std::vector<NetValue> characterTick(World& w, int i) {
    World::Scope scope(w);
    GameObject* o = w.instantiate("benchCharacter", {float(i) * 3.1f, 0.25f, -12.5f}, Quat::Euler(0, 37, 0));
    o->name = "Player " + std::to_string(100 + i);
    NetStream s;
    o->GetComponent<PlayerNetworkController>()->OnSerializeNetworkView(s, true);
    return s.takeValues();
}

// Downstream: each player gets one datagram per tick holding the eleven other characters' states.
void BM_CharacterStreamBytesPerPlayer(benchmark::State& state) {
    auto content = std::make_shared<Content>();
    addCharacter(*content);
    World::Options o;
    o.content = content;
    World w(o);
    w.log().setEchoLevel(LogLevel::Off);
    StreamBundle bundle{1000, {}};
    for (int i = 1; i < kPlayers; ++i)
        bundle.entries.push_back({1001 + i * 1000, 0, characterTick(w, i)});
    StreamBundle one{1000, {bundle.entries.front()}};
    size_t bytes = 0, oneBytes = 0;
    for (auto _ : state) {
        auto enc = encodeMessage(NetMessage{bundle});
        bytes = enc->size();
        benchmark::DoNotOptimize(enc);
    }
    oneBytes = encodeMessage(NetMessage{one})->size();
    // What the five strings cost: the same bundle with every string emptied.
    StreamBundle bare = bundle;
    for (auto& e : bare.entries)
        for (auto& v : e.values)
            if (auto* text = std::get_if<std::string>(&v)) text->clear();
    const size_t bareBytes = encodeMessage(NetMessage{bare})->size();
    state.counters["string chars B/s per player"] = double((bytes - bareBytes) * kTickRate);
    state.counters["values per character"] = double(bundle.entries.front().values.size());
    state.counters["bundle bytes"] = double(bytes);
    state.counters["downstream B/s per player"] = double(bytes * kTickRate);
    state.counters["one character B/s"] = double(oneBytes * kTickRate);
}
BENCHMARK(BM_CharacterStreamBytesPerPlayer);

// One client world's frame (20 ms) in a full room: its own character and eleven remote copies easing,
// renaming and checking team-mates every frame. Only client 0's step is timed.
void BM_ClientFrameWithElevenRemotes(benchmark::State& state) {
    auto content = std::make_shared<Content>();
    addCharacter(*content);
    LocalNetwork net(1);
    net.setConditions(LinkConditions{30, 5, 1});
    Log relayLog;
    relayLog.setEchoLevel(LogLevel::Off);
    RelayHost relay(net.server(), RelayConfig{}, relayLog);
    std::vector<std::unique_ptr<World>> worlds;
    auto frame = [&](bool timeFirst) -> double {
        net.advance(20);
        relay.update();
        double spent = 0;
        for (size_t k = 0; k < worlds.size(); ++k) {
            if (k == 0 && timeFirst) {
                auto t0 = std::chrono::steady_clock::now();
                worlds[k]->step(0.02f);
                spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            } else {
                worlds[k]->step(0.02f);
            }
        }
        return spent;
    };
    for (int i = 0; i < kPlayers; ++i) {
        World::Options o;
        o.content = content;
        o.seed = uint64_t(i + 1);
        worlds.push_back(std::make_unique<World>(o));
        worlds.back()->log().setEchoLevel(LogLevel::Off);
        auto& c = worlds.back()->system<NetworkClient>();
        c.setConnector(net.connector());
        c.serializationRate = kTickRate;
        c.Connect("eu", "1.0");
        for (int f = 0; f < 20 && !c.insideLobby(); ++f)
            frame(false);
        RoomOptions room;
        room.maxPlayers = kPlayers;
        room.customRoomProperties = {{"GameMode", std::string("TDM")}};
        if (i == 0)
            c.CreateRoom("A", room);
        else
            c.JoinRoom("A");
        for (int f = 0; f < 20 && !c.inRoom(); ++f)
            frame(false);
        c.SetPlayerProperties({{"TeamName", std::string(i % 2 ? "Zombie" : "Soldier")}});
        World::Scope scope(*worlds.back());
        GameObject* me = c.Instantiate("benchCharacter", {float(i), 0, 0}, Quaternion{1, 0, 0, 0});
        me->name = "Player " + std::to_string(100 + i);
    }
    for (int f = 0; f < 50; ++f)
        frame(false);
    if (worlds[0]->findObjectsOfType<PlayerNetworkController>().size() != size_t(kPlayers)) {
        state.SkipWithError("the room did not come together");
        return;
    }
    int f = 0;
    for (auto _ : state) {
        // The owners walk, so every remote copy has somewhere to ease to.
        for (size_t k = 0; k < worlds.size(); ++k)
            for (auto* pnc : worlds[k]->findObjectsOfType<PlayerNetworkController>())
                if (pnc->isOwnerCopy()) pnc->transform()->setPosition({float(k), 0, float(f % 200) * 0.05f});
        ++f;
        state.SetIterationTime(frame(true));
    }
}
BENCHMARK(BM_ClientFrameWithElevenRemotes)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sk

BENCHMARK_MAIN();
