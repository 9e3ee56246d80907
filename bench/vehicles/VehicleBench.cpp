// The shipped car's costs: the bytes per tick a recipient gets for N idle or N driven cars (idle cars
// that have not moved repeat themselves only once a second), the physics time of one driven car per
// fixed step, the helicopter's flight per step, and one client world's frame while it shows remote
// cars and helicopters.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/vehicles/VehicleBehaviour.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/net/LocalNetwork.h"
#include "platform/net/Messages.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "platform/net/WireCodec.h"
#include "platform/physics/Physics.h"
#include "platform/vehicles/CarController.h"
#include "platform/vehicles/HelicopterController.h"
#include "services/relay/RelayHost.h"
#include "support/ShippedContent.h"

namespace sk {
namespace {

void floorIn(World& w) {
    GameObject* f = w.createObject("Floor");
    f->transform()->setPosition({0, -0.5f, 0});
    f->AddComponent<BoxCollider>()->size = {2000, 1, 2000};
}

World::Options options() {
    World::Options o;
    o.content = bench::shippedContent();
    return o;
}

// Downstream per recipient: one bundle per tick with every car that wrote this tick (10 ticks a second
// over five seconds, cars or helicopters resting or driven).
void BM_VehicleStreamBytesPerRecipient(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    const bool driven = state.range(1) != 0;
    const char* kind = state.range(2) != 0 ? "Helicopter" : "Car";
    World w(options());
    w.log().setEchoLevel(LogLevel::Off);
    World::Scope scope(w);
    floorIn(w);
    std::vector<VehicleBehaviour*> vs;
    for (int i = 0; i < cars; ++i) {
        GameObject* o = w.instantiate(kind, {float(i) * 12, 0.2f, 0});
        vs.push_back(o->GetComponent<VehicleBehaviour>());
        vs.back()->teamName = "Soldier";
    }
    w.run(3.0, 0.02f);
    size_t total = 0, entries = 0, full = 0;
    for (auto _ : state) {
        total = entries = 0;
        for (int tick = 0; tick < 50; ++tick) {
            w.run(0.1, 0.02f);
            StreamBundle bundle{1000, {}};
            for (size_t i = 0; i < vs.size(); ++i) {
                if (driven) vs[i]->IsBeingDriven = true;
                NetStream s;
                vs[i]->OnSerializeNetworkView(s, true);
                if (s.count() == 0) continue;
                bundle.entries.push_back({int(1001 + i), 1, s.takeValues()});
            }
            entries += bundle.entries.size();
            if (!bundle.entries.empty()) total += encodeMessage(NetMessage{bundle})->size();
            if (bundle.entries.size() == 1 && full == 0) full = encodeMessage(NetMessage{bundle})->size();
        }
    }
    state.counters["B per tick"] = double(total) / 50;
    state.counters["B per car per tick"] = double(total) / 50 / cars;
    state.counters["cars sent per tick"] = double(entries) / 50;
    if (full) state.counters["one car's full bundle B"] = double(full);
}
BENCHMARK(BM_VehicleStreamBytesPerRecipient)
    ->ArgsProduct({{1, 8, 32}, {0, 1}, {0, 1}})
    ->ArgNames({"vehicles", "driven", "helicopter"})
    ->Iterations(1);

// One fixed step of a world with N cars at full throttle in a wide circle, less the same world with
// the cars parked (asleep): the cost of driving, per car.
void BM_DrivenCarPhysicsStep(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    const bool driving = state.range(1) != 0;
    World w(options());
    w.log().setEchoLevel(LogLevel::Off);
    World::Scope scope(w);
    floorIn(w);
    std::vector<CarController*> cs;
    for (int i = 0; i < cars; ++i) {
        GameObject* o = w.instantiate("Car", {float(i) * 40, 0.2f, 0});
        // The controller alone: no game part deciding who drives.
        w.destroy(o->GetComponent<VehicleBehaviour>());
        cs.push_back(o->GetComponent<CarController>());
    }
    w.run(3.0, 0.02f);
    if (driving) {
        for (auto* c : cs) {
            c->driverInput = true;
            c->StartEngine();
        }
        w.system<Input>().scripted().setAxis("Vertical", 1);
        w.system<Input>().scripted().setAxis("Horizontal", 0.2f);
        w.run(4.0, 0.02f);
    }
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        w.step(0.02f);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["cars"] = cars;
}
BENCHMARK(BM_DrivenCarPhysicsStep)
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->ArgNames({"cars", "driving"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// One fixed step with N helicopters parked on the ground (rotors standing) or flying forward and
// turning at altitude: the flight model's forces, torques and its ground probe.
void BM_HelicopterFlightStep(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool flying = state.range(1) != 0;
    World w(options());
    w.log().setEchoLevel(LogLevel::Off);
    World::Scope scope(w);
    floorIn(w);
    std::vector<HelicopterController*> hs;
    for (int i = 0; i < count; ++i)
        hs.push_back(
            w.instantiate("Helicopter", {float(i) * 40, 0, 0})->GetComponent<HelicopterController>());
    w.run(4.0, 0.02f);  // parked ones fall asleep
    ScriptedInput& in = w.system<Input>().scripted();
    if (flying) {
        for (auto* h : hs)
            h->driverInput = true;
        w.run(4.0, 0.02f);
        in.press("space");
        w.run(3.0, 0.02f);
        in.releaseAll();
        in.setAxis("Vertical", 1);
        in.setAxis("Horizontal", 0.3f);
        w.run(1.0, 0.02f);
    }
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        w.step(0.02f);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["helicopters"] = count;
}
BENCHMARK(BM_HelicopterFlightStep)
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->ArgNames({"helicopters", "flying"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Client 1's frame (20 ms) while the master drives N cars and M helicopters: frozen copies following
// the stream, wheels, turrets and rotors set every frame.
void BM_ClientFrameWithRemoteVehicles(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    const int helicopters = static_cast<int>(state.range(1));
    LocalNetwork net(1);
    net.setConditions(LinkConditions{30, 5, 1});
    Log relayLog;
    relayLog.setEchoLevel(LogLevel::Off);
    RelayHost relay(net.server(), RelayConfig{}, relayLog);
    std::vector<std::unique_ptr<World>> worlds;
    auto frame = [&](bool time) -> double {
        net.advance(20);
        relay.update();
        double spent = 0;
        for (size_t k = 0; k < worlds.size(); ++k) {
            auto t0 = std::chrono::steady_clock::now();
            worlds[k]->step(0.02f);
            if (k == 1 && time)
                spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        return spent;
    };
    for (int i = 0; i < 2; ++i) {
        worlds.push_back(std::make_unique<World>(options()));
        World& w = *worlds.back();
        w.log().setEchoLevel(LogLevel::Off);
        {
            World::Scope scope(w);
            floorIn(w);
        }
        auto& c = w.system<NetworkClient>();
        c.setConnector(net.connector());
        c.Connect("eu", "1.0");
        for (int f = 0; f < 20 && !c.insideLobby(); ++f)
            frame(false);
        if (i == 0)
            c.CreateRoom("A", RoomOptions{});
        else
            c.JoinRoom("A");
        for (int f = 0; f < 20 && !c.inRoom(); ++f)
            frame(false);
    }
    {
        World::Scope scope(*worlds[0]);
        for (int i = 0; i < cars + helicopters; ++i)
            worlds[0]->system<NetworkClient>().InstantiateRoomObject(
                i < cars ? "Car" : "Helicopter", {float(i) * 12, 0.2f, 0}, Quaternion{1, 0, 0, 0});
    }
    for (int f = 0; f < 100; ++f)
        frame(false);
    if (worlds[1]->findObjectsOfType<VehicleBehaviour>().size() != size_t(cars + helicopters)) {
        state.SkipWithError("the vehicles did not reach the second client");
        return;
    }
    int f = 0;
    for (auto _ : state) {
        // The master's cars move, so every copy has somewhere to go.
        for (auto* v : worlds[0]->findObjectsOfType<VehicleBehaviour>()) {
            v->IsBeingDriven = true;
            Vector3 p = v->transform()->position();
            v->transform()->setPosition({p.x, p.y, float(f % 200) * 0.1f});
        }
        ++f;
        state.SetIterationTime(frame(true));
    }
}
BENCHMARK(BM_ClientFrameWithRemoteVehicles)
    ->Args({8, 0})
    ->Args({4, 4})
    ->ArgNames({"cars", "helicopters"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sk

BENCHMARK_MAIN();
