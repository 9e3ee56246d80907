// `skirmish demo`: the main job. Until the match exists it runs the engine core on its own and says so.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/Commands.h"
#include "platform/core/Content.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk::app {

namespace {
int g_exitCode = 0;

// Walks a circle and reports where it is once a second from a timed sequence.
class DemoWalker : public Component {
public:
    float speed = 90;  // degrees of the circle per second
    void Start() override { startSequence(Report(), "report"); }
    void Update() override { transform()->RotateAround(Vector3(0, 0, 0), Vec3::up, speed * time().deltaTime); }
    Sequence Report() {
        for (int i = 1; i <= 4; ++i) {
            co_await seconds(1);
            Vector3 p = transform()->position();
            std::printf("  t=%.2f s  %s at (%.2f, %.2f, %.2f), facing %.0f degrees\n", time().time,
                        gameObject()->name.c_str(), p.x, p.y, p.z, transform()->eulerAngles().y);
        }
    }
};
}  // namespace

int exitCode() { return g_exitCode; }
void setExitCode(int code) { g_exitCode = code; }

void addDemoCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand("demo", "Run the demo: the whole game on one machine (for now: the engine core)");
    static uint64_t seed = 1;
    static double seconds = 4;
    cmd->add_option("--seed", seed, "Seed for the world's random generator")->capture_default_str();
    cmd->add_option("--seconds", seconds, "How long to run, in game seconds")->capture_default_str();
    static bool headless = true;
    cmd->add_flag("--headless", headless, "Run without a window (the only mode for now)");
    cmd->callback([] {
        std::printf("Skirmish demo. The match is not built yet: this runs the engine core alone.\n");
        auto content = std::make_shared<Content>();
        Status loaded = content->loadDirectory(Content::defaultDirectory());
        if (!loaded) {
            std::fprintf(stderr, "content could not be loaded:\n%s\n", loaded.error().c_str());
            setExitCode(1);
            return;
        }
        std::printf("Content: %zu templates, %zu scenes, %zu data tables from %s\n", content->templateNames().size(),
                    content->sceneNames().size(), content->dataNames().size(),
                    Content::defaultDirectory().string().c_str());
        World world({.name = "demo", .seed = seed, .content = content});
        for (int i = 0; i < 2; ++i) {
            GameObject* o = world.createObject(str("walker", i + 1));
            o->transform()->localPosition = Vector3(i + 2.0f, 0, 0);
            auto* w = o->AddComponent<DemoWalker>();
            w->speed = world.random().Range(45.0f, 135.0f);
        }
        std::printf("Two walkers circle the origin at 50 frames per second for %.0f s:\n", seconds);
        world.run(seconds, 0.02f);
        std::printf("Done: %lld frames, %zu objects, %zu sequences still running.\n",
                    static_cast<long long>(world.time().frameCount), world.objects().size(), world.runningSequences());
    });
}

}  // namespace sk::app
