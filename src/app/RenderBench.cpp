// `skirmish bench render`: frame times of the window client's renderer off-screen: a map of many
// boxes with characters and text labels, seen from above, split into scene, GUI and present.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/Commands.h"
#include "app/WindowClient.h"
#include "game/GameComponents.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Percentile.h"
#include "platform/core/Renderer.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/render/Camera.h"

namespace sk::app {

namespace {

// Fills a world with boxes, players and labels, then steps and draws it off-screen and prints the
// median and 99th percentile of each part of the frame. The client is opened first because the
// world is attached to it, and the world, declared later, is destroyed before it. Options are
// parsed into a static struct that the callback hands to runBench. A failed set-up returns 1 and
// prints no times.
struct RenderBenchOptions {
    int boxes = 2000;
    int players = 12;
    int labels = 200;
    int frames = 300;
    int width = 1280, height = 720;
    std::string map;       // a shipped map under the boxes (none: a bare floor)
    bool shipped = false;  // the players as the shipped character (stick figures), not capsules
};

// Text labels all over the screen, as name tags and a busy HUD would put them.
struct Labels : Component {
    const char* typeName() const override { return "BenchLabels"; }
    int count = 0;
    // Ten labels to a row, 120 pixels apart, with rows 32 pixels apart. Label 25 is in column 5 of
    // row 2, at x 620 and y 84.
    void OnGUI() override {
        for (int i = 0; i < count; ++i)
            GUI::Label(Rect(static_cast<float>(20 + (i % 10) * 120), static_cast<float>(20 + (i / 10) * 32),
                            118, 30),
                       str("Player ", i, " 100"));
    }
};

int runBench(const RenderBenchOptions& o) {
    WindowClient::Options wo;
    wo.window.offscreen = true;
    wo.window.width = o.width;
    wo.window.height = o.height;
    // No audio output is opened, so the bench needs no sound device and spends no time on one.
    wo.sound = false;
    auto client = WindowClient::open(wo);
    if (!client) {
        std::fprintf(stderr, "skirmish bench render: %s\n", client.error().c_str());
        return 1;
    }
    auto content = std::make_shared<Content>();
    // Registered before the content is loaded, so that the game's component types are known when
    // the files are read.
    registerGameComponents(content->registry());
    if (Status s = content->loadDirectory(Content::defaultDirectory()); !s) {
        std::fprintf(stderr, "%s\n", s.error().c_str());
        return 1;
    }
    World w(World::Options{.name = "bench", .content = content});
    World::Scope scope(w);
    // The world's display gets the same size as the window, because drawFrame makes the window
    // follow the display on every frame.
    w.system<Display>().setResolution(o.width, o.height, false);
    (*client)->attach(w);
    if (!o.map.empty()) {
        // Checked by name first, so a mistyped map ends with a message instead of timings of an
        // empty scene.
        if (!content->hasScene(o.map)) {
            std::fprintf(stderr, "there is no map \"%s\"\n", o.map.c_str());
            return 1;
        }
        w.scenes().loadScene(o.map);
    } else {
        GameObject* floor = w.createObject("Floor");
        // The floor is 1 thick and centred at -0.5, which puts its top at height 0.
        floor->transform()->setPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>()->size = {120, 1, 120};
        floor->AddComponent<Renderer>()->color = {0.46f, 0.46f, 0.48f, 1};
    }
    // Side of the smallest square grid that holds all the boxes: 2000 has a root of about 44.7, so
    // 45. It is at least 1, as the camera's distance uses it even with no boxes.
    const int side = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(o.boxes)))));
    for (int i = 0; i < o.boxes; ++i) {
        GameObject* b = w.createObject("Box");
        // Column and row are centred on the origin at a spacing of 2.2, and the height cycles
        // through three levels. With a side of 45, box 100 is in column 10 of row 2, so it stands
        // at x -26.4, y 1.5, z -44.
        b->transform()->setPosition({static_cast<float>(i % side - side / 2) * 2.2f,
                                     0.5f + static_cast<float>(i % 3),
                                     static_cast<float>(i / side - side / 2) * 2.2f});
        // Turns vary from box to box but are the same on every run: box 100 gets 3700 % 90, which
        // is 10 degrees.
        b->transform()->setRotation(Quat::Euler({0, static_cast<float>(i * 37 % 90), 0}));
        b->AddComponent<BoxCollider>();
        b->AddComponent<Renderer>()->color = {0.56f, 0.38f + 0.1f * static_cast<float>(i % 2), 0.20f, 1};
    }
    for (int i = 0; o.shipped && i < o.players; ++i) {
        GameObject* p = w.instantiate(i % 2 ? "playerPrefabTwo" : "playerPrefab",
                                      {static_cast<float>(i - o.players / 2) * 1.5f, 0, 4});
        // Seen as another player's copy: the first-person parts stay out of the picture.
        if (p) p->tag = "Remote";
    }
    for (int i = 0; !o.shipped && i < o.players; ++i) {
        GameObject* p = w.createObject("Player");
        p->transform()->setPosition({static_cast<float>(i - o.players / 2) * 1.5f, 0, 4});
        auto* c = p->AddComponent<CapsuleCollider>();
        c->height = 1.8f;
        c->radius = 0.35f;
        // Half the height of 1.8, so the capsule's lower end rests at height 0 on the floor.
        c->center = {0, 0.9f, 0};
        p->AddComponent<Renderer>()->color = i % 2 ? Color(1, 0, 0, 1) : Color(1, 0.92f, 0.02f, 1);
    }
    w.createObject("Labels")->AddComponent<Labels>()->count = o.labels;
    GameObject* eye = w.createObject("Eye");
    eye->tag = "MainCamera";
    // Just outside the first row and looking down over the grid: with 45 per side the camera is at
    // z -49.5 and the nearest boxes at -48.4.
    eye->transform()->setPosition({0, 14, -side * 1.1f});
    eye->transform()->setRotation(Quat::Euler({30, 0, 0}));
    // Without a main camera drawFrame draws an empty scene, and the scene times would mean
    // nothing.
    eye->AddComponent<Camera>();

    std::vector<double> scene, gui, present, total, collect;
    // The 20 extra frames are drawn but not recorded, so exactly o.frames samples are left.
    for (int f = 0; f < o.frames + 20; ++f) {
        // A fixed step, whatever the frame took to draw, so slow and fast machines go through the
        // same game time.
        w.step(0.02f);
        (*client)->pollEvents();
        // Passing true also makes drawFrame finish the scene and the GUI before it reads the clock
        // for each.
        const FrameTimes t = (*client)->drawFrame(true);
        if (f < 20) continue;  // warm-up: atlases, buffers, the driver's shader cache
        scene.push_back(t.scene);
        collect.push_back(t.collect);
        gui.push_back(t.gui);
        present.push_back(t.present);
        // The collect time is left out because the scene time already contains it.
        total.push_back(t.scene + t.gui + t.present);
    }
    const auto [sm, s99] = medianAndP99(scene);
    const auto [gm, g99] = medianAndP99(gui);
    const auto [pm, p99] = medianAndP99(present);
    // Taken from each frame's own sum, so it need not equal the three medians added up.
    const auto [tm, t99] = medianAndP99(total);
    const auto [cm, c99] = medianAndP99(collect);
    // Shape and culled counts come from the last frame drawn, not from an average. The temporary
    // string for the map name lives until printf returns.
    std::printf("%s%d boxes, %d %splayers, %d labels at %dx%d, %zu shapes drawn (%d culled), %d frames:\n",
                o.map.empty() ? "" : str(o.map, " + ").c_str(), o.boxes, o.players,
                o.shipped ? "shipped " : "", o.labels, o.width, o.height, (*client)->lastScene().shapeCount(),
                (*client)->lastScene().culled, o.frames);
    std::printf("  scene   %7.2f ms median  %7.2f ms p99%s\n", sm, s99,
                (*client)->lastScene().lights.spot ? " (with a spot or point light)" : "");
    std::printf("    of it reading the world %7.2f ms median  %7.2f ms p99\n", cm, c99);
    std::printf("  GUI     %7.2f ms median  %7.2f ms p99\n", gm, g99);
    std::printf("  present %7.2f ms median  %7.2f ms p99\n", pm, p99);
    std::printf("  total   %7.2f ms median  %7.2f ms p99\n", tm, t99);
    return 0;
}

}  // namespace

void addRenderBench(CLI::App& bench) {
    auto* cmd = bench.add_subcommand("render", "Frame times of the window client's renderer, off-screen");
    // Static because CLI11 writes into it during parsing and the callback reads it later, both
    // after this function has returned.
    static RenderBenchOptions o;
    cmd->add_option("--boxes", o.boxes, "Boxes on the map")
        ->check(CLI::Range(0, 100000))
        ->capture_default_str();
    cmd->add_option("--players", o.players, "Character capsules")
        ->check(CLI::Range(0, 64))
        ->capture_default_str();
    cmd->add_option("--labels", o.labels, "Text labels")->check(CLI::Range(0, 2000))->capture_default_str();
    cmd->add_option("--frames", o.frames, "Frames measured")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    cmd->add_option("--width", o.width, "Width")->check(CLI::Range(64, 7680))->capture_default_str();
    cmd->add_option("--height", o.height, "Height")->check(CLI::Range(64, 4320))->capture_default_str();
    cmd->add_option("--map", o.map, "A shipped map to draw under them (Warehouse)");
    cmd->add_flag("--shipped-characters", o.shipped, "The players as the shipped character templates");
    cmd->callback([] { setExitCode(runBench(o)); });
}

}  // namespace sk::app
