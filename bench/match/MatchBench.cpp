// Match benchmarks: one frame of a running match on the first map for 4, 8 and 12 clients (relay and
// every client world, each character walking), the match manager's per-frame and per-step work, and the
// match screen's scoreboard.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "game/match/IngameInterface.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/match/ScoreBoard.h"
#include "game/player/PlayerNetworkController.h"
#include "game/weapons/Bullet.h"
#include "platform/core/Content.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/net/LocalNetwork.h"
#include "platform/net/NetworkClient.h"
#include "services/relay/RelayHost.h"
#include "support/ShippedContent.h"

namespace sk {
namespace {

constexpr float kDt = 0.02f;

// The shipped content with an empty "Main" scene: a client that leaves the match goes nowhere.
std::shared_ptr<Content> gameContent() {
    static std::shared_ptr<Content> content = [] {
        auto c = bench::loadShippedContent();
        c->addScene("Main", [](GameObject&) {});
        return c;
    }();
    return content;
}

// N clients in one room on the first map, each with a character in play.
class Match {
public:
    explicit Match(int clients, int minutes = 30, LinkConditions link = {})
        : network_(1), relay_(network_.server(), RelayConfig{}, relayLog_) {
        network_.setConditions(link);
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
                                  {MatchKeys::RoundDuration, int32_t(minutes)},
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
    void until(const std::function<bool()>& done, int maxFrames = 500) {
        for (int f = 0; f < maxFrames && !done(); ++f)
            step();
    }
    int size() const { return static_cast<int>(worlds_.size()); }
    // The relay and every client but the first, for a frame whose first client was stepped apart.
    void stepOthers() {
        network_.advance(kDt * 1000.0);
        relay_.update();
        for (size_t i = 1; i < worlds_.size(); ++i)
            worlds_[i]->step(kDt);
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

// The restart across a link with delay and jitter: how far apart the clients' clocks of the new round
// run (the largest difference of their remaining times in the frames after everyone restarted), and
// how far apart the clients restart (first to last), in milliseconds. One round end per iteration.
void BM_RestartClockSkew(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    double worstSkewMs = 0, worstSpreadMs = 0;
    for (auto _ : state) {
        Match match(clients, 1, LinkConditions{.delayMs = 60, .jitterMs = 25, .lossPercent = 10});
        std::vector<int> restartedAt(static_cast<size_t>(clients), -1);
        int frame = 0;
        match.until(
            [&] {
                ++frame;
                bool all = true;
                for (int i = 0; i < clients; ++i) {
                    if (restartedAt[static_cast<size_t>(i)] < 0 && match.menu(i).restartCount > 0)
                        restartedAt[static_cast<size_t>(i)] = frame;
                    all = all && restartedAt[static_cast<size_t>(i)] >= 0;
                }
                return all;
            },
            static_cast<int>(90 / kDt));
        const auto [first, last] = std::minmax_element(restartedAt.begin(), restartedAt.end());
        worstSpreadMs = std::max(worstSpreadMs, (*last - *first) * kDt * 1000.0);
        for (int f = 0; f < 100; ++f) {
            match.step();
            float lo = 1e9f, hi = -1e9f;
            for (int i = 0; i < clients; ++i) {
                lo = std::min(lo, match.menu(i).currentRoundTime);
                hi = std::max(hi, match.menu(i).currentRoundTime);
            }
            worstSkewMs = std::max(worstSkewMs, (hi - lo) * 1000.0);
        }
    }
    state.counters["clock_skew_ms"] = worstSkewMs;
    state.counters["restart_spread_ms"] = worstSpreadMs;
}
BENCHMARK(BM_RestartClockSkew)->Arg(3)->Arg(12)->Iterations(1)->Unit(benchmark::kMillisecond);

// A watcher's frame while the other 11 players fire the machine gun at its cadence (one shot every
// 0.1 s each): client 0's own world step, with every replayed tracer, sound and flash; 0 shooters is the
// same frame without shots.
void BM_WatcherFrameWithRemoteShooters(benchmark::State& state) {
    const int shooters = static_cast<int>(state.range(0));
    Match match(12);
    std::vector<PlayerNetworkController*> guns;
    for (int i = 1; i <= shooters; ++i)
        if (GameObject* p = match.menu(i).Player.get())
            if (auto* pnc = p->GetComponent<PlayerNetworkController>()) guns.push_back(pnc);
    match.step(50);  // the copies show the weapon in hand
    int frame = 0;
    for (auto _ : state) {
        if (frame++ % 5 == 0)
            for (size_t k = 0; k < guns.size(); ++k) {
                World::Scope scope(match.world(static_cast<int>(k) + 1));
                guns[k]->syncMachineGun(2.0f);
            }
        const auto start = std::chrono::steady_clock::now();
        match.world(0).step(kDt);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        match.stepOthers();
    }
    int lookAlikes = 0;
    for (auto* b : match.world(0).findObjectsOfType<Bullet>())
        lookAlikes += b->doDamage ? 0 : 1;
    state.counters["shooters"] = static_cast<double>(guns.size());
    state.counters["tracers_in_flight"] = lookAlikes;
}
BENCHMARK(BM_WatcherFrameWithRemoteShooters)->Arg(0)->Arg(11)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The match screen with 12 players: one refill of the scoreboard (the old rows taken off, 12 rows made
// from their template and filled), and client 0's whole frame with the board shown (1) or hidden (0).
void BM_ScoreboardRefill(benchmark::State& state) {
    Match match(12);
    World& w = match.world(0);
    IngameInterface* ui = IngameInterface::instance.in(w).get();
    size_t rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            World::Scope scope(w);
            ui->FeedScoreboard();
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        rows = ui->ScoreBoard->rows(0).size() + ui->ScoreBoard->rows(1).size();
        match.step();  // the rows taken off are removed at the end of a frame
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ScoreboardRefill)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FrameWithScoreboard(benchmark::State& state) {
    Match match(12);
    World& w = match.world(0);
    IngameInterface* ui = IngameInterface::instance.in(w).get();
    if (state.range(0)) {
        World::Scope scope(w);
        ui->FeedScoreboard();
        ui->SetScreen(IngameInterface::kScoreboard);
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        w.step(kDt);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        match.stepOthers();
    }
    state.counters["board_shown"] = ui->Scores->activeInHierarchy() ? 1 : 0;
    state.counters["rows"] =
        static_cast<double>(ui->ScoreBoard->rows(0).size() + ui->ScoreBoard->rows(1).size());
}
BENCHMARK(BM_FrameWithScoreboard)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sk

BENCHMARK_MAIN();
