// The name plates' cost in a full room on the first map: client 0 looks at the eleven other players
// (all team-mates, so every plate is shown and follows its character). Measured: client 0's whole frame
// with the plates and with the plate handler switched off, and the plates' own per-frame work (the
// handler's pass, which places every shown plate) on its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/NameplateBehaviour.h"
#include "game/player/NameplatesHandler.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/net/LocalNetwork.h"
#include "platform/net/NetworkClient.h"
#include "services/relay/RelayHost.h"
#include "support/ShippedContent.h"

namespace sk {
namespace {

constexpr float kDt = 0.02f;
constexpr int kClients = 12;

// The shipped content with an empty "Main" scene: a client that leaves the match goes nowhere.
std::shared_ptr<Content> gameContent() {
    static std::shared_ptr<Content> content = [] {
        auto c = bench::loadShippedContent();
        c->addScene("Main", [](GameObject&) {});
        return c;
    }();
    return content;
}

// Twelve clients in one Warehouse room, all in the first team, the others standing in two rows in
// front of client 0.
class FullRoom {
public:
    FullRoom() : network_(1), relay_(network_.server(), RelayConfig{}, relayLog_) {
        relayLog_.setEchoLevel(LogLevel::Off);
        for (int i = 0; i < kClients; ++i) {
            auto w = std::make_unique<World>(
                World::Options{.name = str("c", i), .seed = uint64_t(i + 1), .content = gameContent()});
            w->log().setEchoLevel(LogLevel::Off);
            w->system<NetworkClient>().setConnector(network_.connector());
            w->system<NetworkClient>().setNickName(str("Player", i));
            w->system<NetworkClient>().Connect("eu", "1");
            worlds_.push_back(std::move(w));
        }
        until([&] {
            for (auto& w : worlds_)
                if (!w->system<NetworkClient>().insideLobby()) return false;
            return true;
        });
        RoomOptions o;
        o.maxPlayers = kClients;
        o.customRoomProperties = {{MatchKeys::MapName, std::string("Warehouse")},
                                  {MatchKeys::RoundDuration, int32_t(30)},
                                  {MatchKeys::GameMode, std::string("TDM")}};
        net(0).CreateRoom("bench", o);
        until([&] { return net(0).inRoom(); });
        for (int i = 1; i < kClients; ++i)
            net(i).JoinRoom("bench");
        until([&] {
            for (int i = 0; i < kClients; ++i)
                if (!net(i).inRoom()) return false;
            return true;
        });
        for (int i = 0; i < kClients; ++i) {
            worlds_[i]->scenes().loadScene("Warehouse");
            step(10);
            World::Scope scope(*worlds_[i]);
            menu(i).SpawnPlayer(menu(i).team_1.teamName);
        }
        step(50);
        for (int i = 0; i < kClients; ++i)
            if (GameObject* p = menu(i).Player.get()) {
                const float x = i == 0 ? 0.0f : -7.5f + 1.5f * static_cast<float>((i - 1) % 11);
                p->transform()->setPosition(
                    {x, 0.05f, i == 0 ? -12.0f : 4.0f + 2.0f * static_cast<float>(i % 2)});
                p->transform()->setRotation(Quaternion{1, 0, 0, 0});
            }
        step(50);
    }

    NetworkClient& net(int i) { return worlds_[i]->system<NetworkClient>(); }
    RoomMultiplayerMenu& menu(int i) { return *RoomMultiplayerMenu::instance.in(*worlds_[i]).get(); }
    World& world(int i) { return *worlds_[i]; }
    void step(int frames = 1) {
        for (int f = 0; f < frames; ++f) {
            network_.advance(kDt * 1000.0);
            relay_.update();
            for (auto& w : worlds_)
                w->step(kDt);
        }
    }
    void until(const std::function<bool()>& done, int maxFrames = 500) {
        for (int f = 0; f < maxFrames && !done(); ++f)
            step();
    }
    // Client 0's frame alone (its time), then the relay and the others.
    double timedFrame() {
        network_.advance(kDt * 1000.0);
        relay_.update();
        const auto t0 = std::chrono::steady_clock::now();
        worlds_[0]->step(kDt);
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (size_t i = 1; i < worlds_.size(); ++i)
            worlds_[i]->step(kDt);
        return spent;
    }

private:
    LocalNetwork network_;
    Log relayLog_{"relay"};
    RelayHost relay_;
    std::vector<std::unique_ptr<World>> worlds_;
};

int shownPlates(World& w) {
    int n = 0;
    if (NameplatesHandler* h = NameplatesHandler::instance.in(w).get())
        for (const auto& p : h->NamePlates)
            n += p.plateUI && p.plateUI->gameObject()->activeSelf();
    return n;
}

// Client 0's whole frame; Arg 1 with the plates, Arg 0 with the handler's object switched off.
void BM_FrameWithElevenPlates(benchmark::State& state) {
    FullRoom room;
    World& w = room.world(0);
    NameplatesHandler* h = NameplatesHandler::instance.in(w).get();
    if (!h) {
        state.SkipWithError("the map has no plate handler");
        return;
    }
    const int plates = static_cast<int>(h->NamePlates.size());
    const int shown = shownPlates(w);
    if (state.range(0) == 0) h->gameObject()->SetActive(false);
    for (auto _ : state)
        state.SetIterationTime(room.timedFrame());
    state.counters["plates"] = plates;
    state.counters["shown"] = shown;
}
BENCHMARK(BM_FrameWithElevenPlates)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The plates' own work per frame: the handler's pass, every shown plate placed over its character.
void BM_PlateWorkPerFrame(benchmark::State& state) {
    FullRoom room;
    World& w = room.world(0);
    World::Scope scope(w);
    NameplatesHandler* h = NameplatesHandler::instance.in(w).get();
    if (!h || h->NamePlates.size() != size_t(kClients - 1)) {
        state.SkipWithError("client 0 does not have a plate for each other player");
        return;
    }
    for (auto _ : state)
        h->LateUpdate();
    state.counters["shown"] = shownPlates(w);
}
BENCHMARK(BM_PlateWorkPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sk

BENCHMARK_MAIN();
