// Lobby benchmarks: the match list rebuilt from 50 and 200 listed rooms (entries made from their
// template and fed), and one lobby frame (update, layout and recording) with that list shown.
#include <benchmark/benchmark.h>

#include <memory>

#include "game/lobby/ConnectMenu.h"
#include "game/lobby/LobbyInterface.h"
#include "game/lobby/SceneNames.h"
#include "game/match/MatchKeys.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/GuiService.h"
#include "support/ShippedContent.h"

namespace sk {
namespace {

constexpr float kDt = 0.02f;

// One client in the shipped lobby (not connected: the list is the connection manager's copy).
struct Lobby {
    World world{World::Options{.name = "lobby", .seed = 1, .content = bench::shippedContent()}};
    World::Scope scope{world};
    LobbyInterface* lobby = nullptr;

    explicit Lobby(int rooms) {
        world.log().setEchoLevel(LogLevel::Off);
        world.log().setLevel(LogLevel::Warning);
        world.system<Gui>();
        world.scenes().loadScene(SceneNames::Login);
        for (int i = 0; i < 5; ++i)
            world.step(kDt);
        world.scenes().loadScene(SceneNames::Main);
        // Past the list's own refresh a second after the load, which would empty the copy again.
        for (int i = 0; i < 60; ++i)
            world.step(kDt);
        lobby = LobbyInterface::instance.in(world).get();
        // Without a connection the region dialog covers the lobby; the benchmark wants the list.
        lobby->LobbyRoot->SetActive(true);
        if (Transform* dialog = world.find("LobbyCanvas")->transform()->Find("RegionDialog"))
            dialog->gameObject()->SetActive(false);
        ConnectMenu* menu = ConnectMenu::instance.in(world).get();
        menu->allRooms.clear();
        for (int i = 0; i < rooms; ++i) {
            RoomInfo r;
            r.name = str("Room ", 100 + i, ": ", i % 3 ? "TDM" : "DM");
            r.playerCount = i % 12;
            r.maxPlayers = 12;
            r.hasPassword = i % 5 == 0;
            r.customProperties[MatchKeys::MapName] = std::string("Warehouse");
            r.customProperties[MatchKeys::Version] = int32_t(1);
            menu->allRooms.push_back(std::move(r));
        }
        lobby->SetScreen(LobbyInterface::kFind);
        world.step(kDt);
    }
};

// FeedMatchList and the frame that removes the old entries and draws the new ones.
void BM_MatchListRebuild(benchmark::State& state) {
    Lobby l(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        l.lobby->FeedMatchList();
        l.world.step(kDt);
    }
    state.counters["rows"] = static_cast<double>(l.lobby->matchRows().size());
}
BENCHMARK(BM_MatchListRebuild)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// A lobby frame with the list shown and nothing rebuilt.
void BM_LobbyFrameWithList(benchmark::State& state) {
    Lobby l(static_cast<int>(state.range(0)));
    for (auto _ : state)
        l.world.step(kDt);
    state.counters["items"] = static_cast<double>(l.world.system<Gui>().displayList().items().size());
}
BENCHMARK(BM_LobbyFrameWithList)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sk

BENCHMARK_MAIN();
