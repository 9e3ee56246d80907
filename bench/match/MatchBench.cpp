// Match benchmarks: one frame of a running match on the first map for 4, 8 and 12 clients (relay and
// every client world, each character walking), and the match manager's per-frame and per-step work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "game/GameComponents.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "platform/core/Content.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/net/LocalNetwork.h"
#include "platform/net/NetworkClient.h"
#include "services/relay/RelayHost.h"

namespace sk {
namespace {

constexpr float kDt = 0.02f;

std::shared_ptr<Content> gameContent() {
    static std::shared_ptr<Content> content = [] {
        auto c = std::make_shared<Content>();
        registerGameComponents(c->registry());
        Status s = c->loadDirectory(Content::defaultDirectory());
        if (!s) std::fprintf(stderr, "content: %s\n", s.error().c_str());
        c->addScene("Main", [](GameObject&) {});
        return c;
    }();
    return content;
}

// N clients in one room on the first map, each with a character in play.
class Match {
public:
    explicit Match(int clients) : network_(1), relay_(network_.server(), RelayConfig{}, relayLog_) {
        relayLog_.setEchoLevel(LogLevel::Off);
        for (int i = 0; i < clients; ++i) {
            auto w = std::make_unique<World>(
                World::Options{.name = str("c", i), .seed = uint64_t(i + 1), .content = gameContent()});
            w->log().setEchoLevel(LogLevel::Off);
            w->log().setLevel(LogLevel::Warning);
            w->system<NetworkClient>().setConnector(network_.connector());
            w->system<NetworkClient>().setNickName(str("P", i));
            w->system<NetworkClient>().Connect("eu", "1");
            worlds_.push_back(std::move(w));
        }
        until([&] {
            for (auto& w : worlds_)
                if (!w->system<NetworkClient>().insideLobby()) return false;
            return true;
        });
        RoomOptions o;
        o.maxPlayers = clients;
        o.customRoomProperties = {{MatchKeys::MapName, std::string("Warehouse")},
                                  {MatchKeys::RoundDuration, int32_t(30)},
                                  {MatchKeys::GameMode, std::string("TDM")}};
        net(0).CreateRoom("bench", o);
        until([&] { return net(0).inRoom(); });
        for (int i = 1; i < clients; ++i)
            net(i).JoinRoom("bench");
        until([&] {
            for (int i = 0; i < clients; ++i)
                if (!net(i).inRoom()) return false;
            return true;
        });
        for (int i = 0; i < clients; ++i) {
            worlds_[i]->scenes().loadScene("Warehouse");
            step(10);
            menu(i).JoinTeam(i % 2);
            auto& input = worlds_[i]->system<Input>().scripted();
            input.setAxis("Vertical", i % 2 ? 1.0f : -1.0f);
            input.setAxis("Horizontal", 0.3f);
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
    void until(const std::function<bool()>& done) {
        for (int f = 0; f < 500 && !done(); ++f)
            step();
    }

private:
    LocalNetwork network_;
    Log relayLog_{"relay"};
    RelayHost relay_;
    std::vector<std::unique_ptr<World>> worlds_;
};

// A whole frame: the relay and every client world with its map, characters and match manager.
void BM_MatchFrame(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    Match match(clients);
    int spawned = 0;
    for (int i = 0; i < clients; ++i)
        spawned += match.menu(i).Player ? 1 : 0;
    for (auto _ : state)
        match.step();
    state.counters["clients"] = clients;
    state.counters["characters"] = spawned;
    state.counters["client_frame_us"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * clients,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MatchFrame)->Arg(4)->Arg(8)->Arg(12)->Unit(benchmark::kMicrosecond);

// The manager alone, as the heaviest mode runs it: death match re-sorts the leader every physics step.
void BM_ManagerStep(benchmark::State& state) {
    Match match(static_cast<int>(state.range(0)));
    RoomMultiplayerMenu& menu = match.menu(0);
    menu.gameMode = "DM";
    World::Scope scope(match.world(0));
    for (auto _ : state) {
        menu.FixedUpdate();
        menu.Update();
        menu.OnGUI();
        benchmark::DoNotOptimize(menu.leadingPlayer);
    }
}
BENCHMARK(BM_ManagerStep)->Arg(4)->Arg(12)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace sk

BENCHMARK_MAIN();
