// Weapons: a client world's frame with 12 players firing at the machine gun's cadence, and what one
// flying bullet costs per frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "game/weapons/Bullet.h"
#include "game/weapons/WeaponCatalogue.h"
#include "game/weapons/WeaponManager.h"
#include "game/weapons/WeaponScript.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/physics/Physics.h"
#include "support/ShippedContent.h"

namespace {

using namespace sk;

// The floor's top face lies at y = 0 (centre -0.5, height 1), and the wall's near face at z =
// 149.5. The scope opened here ends on return, so callers open their own on the returned world.
std::unique_ptr<World> arena() {
    World::Options o;
    o.content = bench::shippedContent();
    auto w = std::make_unique<World>(o);
    World::Scope scope(*w);
    GameObject* floor = w->createObject("Floor");
    floor->transform()->setPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->size = {400, 1, 400};
    // Far walls that the bullets end on.
    GameObject* wall = w->createObject("Wall");
    wall->transform()->setPosition({0, 5, 150});
    wall->AddComponent<BoxCollider>()->size = {400, 10, 1};
    return w;
}

void BM_ClientFrame12PlayersFiring(benchmark::State& state) {
    auto w = arena();
    World::Scope scope(*w);
    // The loadout is set before any WeaponManager exists; a failure stops the binary rather than
    // timing players without it.
    if (!WeaponCatalogue::setLoadout(*w, {"M4"}).ok()) std::abort();
    for (int i = 0; i < 12; ++i) {
        GameObject* p = w->createObject("Player");
        // Puts the players in a row from x = -18 to x = 15. Three units between centres keeps the
        // 0.4 radius capsules apart.
        p->transform()->setPosition({static_cast<float>(i - 6) * 3.0f, 0, 0});
        auto* capsule = p->AddComponent<CharacterController>();
        capsule->center = {0, 1, 0};
        capsule->radius = 0.4f;
        GameObject* view = w->createObject("View", p->transform());
        view->tag = "MainCamera";
        view->transform()->localPosition = {0, 1.6f, 0};
        GameObject* holder = w->createObject("Weapons", view->transform());
        holder->AddComponent<WeaponManager>();
    }
    // One untimed frame runs after the managers are created and before the trigger goes down and
    // their weapon lists are read.
    w->step(0.02f);
    // Every weapon of the world reads the same trigger: all twelve hold it down.
    w->system<Input>().scripted().mouseDown(0);
    // Reserves that last for the whole run.
    for (auto* m : w->findObjectsOfType<WeaponManager>())
        for (auto& s : m->allWeapons)
            s->machineGun.clips = s->machineGun.bulletsLeft = 1 << 30;
    for (auto _ : state)
        w->step(0.02f);
    // Both counters are read once after the loop, so they describe the world after the last frame,
    // not an average.
    state.counters["bullets alive"] = static_cast<double>(w->findObjectsOfType<Bullet>().size());
    state.counters["objects"] = static_cast<double>(w->objects().size());
}
BENCHMARK(BM_ClientFrame12PlayersFiring)->Unit(benchmark::kMicrosecond);

// Bullets are replaced in batches: every 100th iteration, starting with the first, clears the old
// ones and spawns n new ones with the timer paused. The timed part is a single 20 ms step of the
// whole world, so it includes the arena's own cost.
void BM_BulletUpdate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto w = arena();
    World::Scope scope(*w);
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (frames % 100 == 0) {
            for (auto* b : w->findObjectsOfType<Bullet>())
                w->destroy(b->gameObject());
            // Separates destroying the old batch from spawning the new one, so work left over from
            // the destroys stays out of the timed step.
            w->step(0.001f);
            for (int i = 0; i < n; ++i) {
                // Lays bullets out in rows of 50, one unit apart, each row 0.1 higher. The integer
                // division picks the row: i = 137 gives x = 12 and row 2, so y = 1.2.
                GameObject* b =
                    w->instantiate("Bullet", {static_cast<float>(i % 50) - 25, 1 + (i / 50) * 0.1f, -100},
                                   Quaternion{1, 0, 0, 0});
                // A batch lives 100 steps of 0.02 s, about 2 s, so at this speed it covers some 20
                // units of the nearly 250 to the wall.
                b->GetComponent<Bullet>()->speed = 10;  // stays in the air for the whole batch
            }
            // Gives the new bullets their first step untimed.
            w->step(0.001f);
        }
        ++frames;
        state.ResumeTiming();
        w->step(0.02f);
    }
    // Counts one item per bullet per frame, so the reported rate is bullet updates per second and
    // can be compared between the two batch sizes.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BulletUpdate)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
