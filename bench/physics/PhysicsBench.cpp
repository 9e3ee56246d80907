// Physics costs in a map of 2000 static boxes: character moves (sliding along a wall, idle on the
// floor), ray, capsule and overlap queries, and a step with 50 dynamic bodies. Each benchmark times
// every operation and reports the median and 99th percentile in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "platform/core/World.h"
#include "platform/physics/Physics.h"

namespace sk {
namespace {

// Each benchmark builds its own Map. The fixed seed repeats the same boxes, and the queries go on
// drawing from the same generator, so their sequence repeats as well.
struct Map {
    std::unique_ptr<World> world = std::make_unique<World>();
    std::mt19937 rng{7};

    Map() {
        World::Scope scope(*world);
        GameObject* floor = world->createObject("Floor");
        // The floor is 1 thick and centred at -0.5, which puts its top at y = 0. It reaches 200
        // each way, beyond the boxes' 150.
        floor->transform()->localPosition = {0, -0.5f, 0};
        floor->AddComponent<BoxCollider>()->size = {400, 1, 400};
        std::uniform_real_distribution<float> pos(-150, 150), size(0.5f, 4), turn(0, 360);
        for (int i = 0; i < 2000; ++i) {
            GameObject* box = world->createObject("Box");
            const Vector3 s{size(rng), size(rng), size(rng)};
            // Half the height as y stands the box on the floor: a box 3 high has its centre at
            // 1.5.
            Vector3 p{pos(rng), s.y * 0.5f, pos(rng)};
            if (std::abs(p.x) < 12 && std::abs(p.z) < 12) p.x += 30;  // keep the test corner clear
            box->transform()->localPosition = p;
            box->transform()->localRotation = Quat::Euler(0, turn(rng), 0);
            box->AddComponent<BoxCollider>()->size = s;
        }
        // A wall to slide along, in the clear corner.
        GameObject* wall = world->createObject("Wall");
        // The wall's near face is at x = 5, and it covers z from -10 to 10.
        wall->transform()->localPosition = {5.5f, 2, 0};
        wall->AddComponent<BoxCollider>()->size = {1, 4, 20};
        // One step before any timing leaves the first step with the new colliders in setup.
        world->step(0.02f);
    }

    // The position is that of the feet: with height 2 and centre 1 the capsule spans 0 to 2 above
    // it. The world owns the character, so the pointer must not outlive the Map.
    CharacterController* character(const Vector3& feet) {
        World::Scope scope(*world);
        GameObject* o = world->createObject("Character");
        o->transform()->localPosition = feet;
        auto* cc = o->AddComponent<CharacterController>();
        cc->height = 2;
        cc->radius = 0.4f;
        cc->center = {0, 1, 0};
        // A first downward move brings the character to the floor before measuring starts.
        cc->Move({0, -0.3f, 0});
        return cc;
    }
};

// Times `op` once per benchmark iteration and reports median and p99.
template <class Op>
void timed(benchmark::State& state, Op&& op) {
    std::vector<double> samples;
    samples.reserve(20000);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        op();
        const auto t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        // Reports the time of op alone, leaving out the bookkeeping around it. This needs
        // UseManualTime on the registration.
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);
    }
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) return;
    state.counters["median_us"] = samples[samples.size() / 2];
    // With 20000 sorted samples this is index 19800, and the median above is index 10000.
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

void BM_ControllerMoveSlidingAlongWall(benchmark::State& state) {
    Map map;
    World::Scope scope(*map.world);
    // With radius 0.4 the character's side is at x = 4.9, 0.1 from the wall, so it makes contact
    // within the first few moves.
    CharacterController* cc = map.character({4.5f, 0, -8});
    Transform* t = cc->transform();
    timed(state, [&] {
        cc->Move({0.06f, -0.3f, 0.06f});
        // Sent back before the wall ends at z = 10. At 0.06 a move, a run from -8 to 8 takes about
        // 267 moves if nothing slows it.
        if (t->localPosition.z > 8) t->localPosition = {4.5f, 0, -8};
    });
    benchmark::DoNotOptimize(t->localPosition);
}

void BM_ControllerIdleOnFloor(benchmark::State& state) {
    Map map;
    World::Scope scope(*map.world);
    CharacterController* cc = map.character({0, 0, 0});
    timed(state, [&] { benchmark::DoNotOptimize(cc->Move({0, -0.3f, 0})); });
}

void BM_Raycast(benchmark::State& state) {
    Map map;
    World::Scope scope(*map.world);
    std::uniform_real_distribution<float> pos(-140, 140), dir(-1, 1);
    RaycastHit hit;
    timed(state, [&] {
        // The random draws are inside the timed operation, here and in the other queries, and add
        // a small constant cost.
        const Vector3 from{pos(map.rng), 1.5f, pos(map.rng)};
        benchmark::DoNotOptimize(
            map.world->system<Physics>().raycast(from, {dir(map.rng), -0.05f, dir(map.rng)}, hit, 100));
    });
}

void BM_CapsuleCast(benchmark::State& state) {
    Map map;
    World::Scope scope(*map.world);
    std::uniform_real_distribution<float> pos(-140, 140), dir(-1, 1);
    RaycastHit hit;
    timed(state, [&] {
        // The capsule spans y from 0.1 to 1.9 and moves level, so it stays clear of the floor and
        // can hit just boxes or the wall.
        const Vector3 from{pos(map.rng), 0.5f, pos(map.rng)};
        benchmark::DoNotOptimize(map.world->system<Physics>().capsuleCast(
            from, from + Vector3(0, 1, 0), 0.4f, {dir(map.rng), 0, dir(map.rng)}, hit, 10));
    });
}

void BM_OverlapSphere(benchmark::State& state) {
    Map map;
    World::Scope scope(*map.world);
    std::uniform_real_distribution<float> pos(-140, 140);
    // A radius of 3 at height 1 reaches below the floor's top, so every query overlaps the floor
    // besides any boxes.
    timed(state, [&] {
        benchmark::DoNotOptimize(
            map.world->system<Physics>().overlapSphere({pos(map.rng), 1, pos(map.rng)}, 3));
    });
}

void BM_StepWith50Bodies(benchmark::State& state) {
    Map map;
    World::Scope scope(*map.world);
    std::uniform_real_distribution<float> pos(-8, 8), height(1, 20);
    std::vector<Rigidbody*> bodies;
    // Scatters the bodies over the clear corner and zeroes their velocity, so that speed from the
    // last fall does not carry over.
    auto drop = [&] {
        for (Rigidbody* rb : bodies) {
            rb->transform()->localPosition = {pos(map.rng), height(map.rng), pos(map.rng)};
            rb->setVelocity({0, 0, 0});
        }
    };
    for (int i = 0; i < 50; ++i) {
        GameObject* o = map.world->createObject("Body");
        // Spheres and boxes alternate, 25 of each, all 0.8 across.
        if (i % 2)
            o->AddComponent<SphereCollider>()->radius = 0.4f;
        else
            o->AddComponent<BoxCollider>()->size = {0.8f, 0.8f, 0.8f};
        bodies.push_back(o->AddComponent<Rigidbody>());
    }
    drop();
    Physics& physics = map.world->system<Physics>();
    int steps = 0;
    timed(state, [&] {
        // Calls the physics step directly, so the rest of the world's frame is not in the time.
        physics.fixedStep(0.02f);
        // Every 150 steps are 3 simulated seconds. The drop falls inside the timed operation, in
        // 20 of the 3000 samples.
        if (++steps % 150 == 0) drop();  // keep them falling, bouncing and piling rather than asleep
    });
}

// Fixed iteration counts give the percentiles a known number of samples; timed reserves room for
// 20000, the largest count used here.
BENCHMARK(BM_ControllerMoveSlidingAlongWall)->UseManualTime()->Iterations(20000);
BENCHMARK(BM_ControllerIdleOnFloor)->UseManualTime()->Iterations(20000);
BENCHMARK(BM_Raycast)->UseManualTime()->Iterations(20000);
BENCHMARK(BM_CapsuleCast)->UseManualTime()->Iterations(20000);
BENCHMARK(BM_OverlapSphere)->UseManualTime()->Iterations(20000);
BENCHMARK(BM_StepWith50Bodies)->UseManualTime()->Iterations(3000);

}  // namespace
}  // namespace sk

BENCHMARK_MAIN();
