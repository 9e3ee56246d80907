// What the engine's GUI, input, animation and audio services cost per frame, on worlds shaped like
// the game's screens: a match HUD, the layout-heavy in-room window, the lobby's widget lists.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "platform/anim/Animation.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/GUI.h"
#include "platform/gui/Image.h"
#include "platform/gui/ScrollContent.h"
#include "platform/gui/Text.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"

namespace sk {
namespace {

// Times World::step at a fixed 0.02 s on small worlds, one kind of load for each benchmark.
// Immediate-mode screens are drawn through Drawer, whose OnGUI calls a function installed by
// addDrawer; the widget, animation and audio worlds are filled with components instead, and the
// input world is fed by a scripted source. Building the world comes before the timed loop, so the
// figures show the running cost. A Drawer needs its function set before the first step, since
// calling an empty std::function throws.
class Drawer : public Component {
public:
    std::function<void()> draw;
    void OnGUI() override { draw(); }
};

// The functions passed in capture the benchmark's locals by reference, so the world must not be
// stepped once those locals are gone.
void addDrawer(World& w, std::function<void()> fn) {
    w.createObject("Drawer")->AddComponent<Drawer>()->draw = std::move(fn);
}

// A world with nothing but the services: the frame loop's own cost.
void BM_EmptyFrame(benchmark::State& state) {
    World w;
    // The result is dropped on purpose: the call is there so that the world has its GUI service
    // before the first step.
    w.system<Gui>();
    for (auto _ : state)
        w.step(0.02f);
}
BENCHMARK(BM_EmptyFrame);

// Absolute controls: crosshair, ammunition box, weapon bar, name tags; range(0) items per frame.
void BM_ImmediateHud(benchmark::State& state) {
    World w;
    w.system<Gui>();
    const int items = static_cast<int>(state.range(0));
    // The labels are built up front, so that joining strings is not counted as GUI time.
    std::vector<std::string> names;
    for (int i = 0; i < items; ++i)
        names.push_back("Player " + std::to_string(i));
    addDrawer(w, [&] {
        GUI::depth = 2;
        for (int i = 0; i < items; ++i) {
            GUI::color = Color{0.1f, 0.9f, 0.5f, 1};
            // Places 20 items to a row, 60 apart across and 40 down: item 47 lands at x 420, y 80.
            // At 200 wide, neighbours in a row overlap; at 30 high, the rows do not.
            Rect r(static_cast<float>(i % 20) * 60, static_cast<float>(i / 20) * 40, 200, 30);
            // The four control kinds take turns, so 200 items make 50 of each and 50 items make
            // 13, 13, 12 and 12.
            if (i % 4 == 0)
                GUI::Label(r, names[static_cast<size_t>(i)]);
            else if (i % 4 == 1)
                GUI::Box(r, "30 | 90");
            else if (i % 4 == 2)
                GUI::DrawTexture(r, "hpLine");
            else
                GUI::Button(r, names[static_cast<size_t>(i)]);
        }
    });
    for (auto _ : state)
        w.step(0.02f);
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_ImmediateHud)->Arg(50)->Arg(200);

// Laid-out screens: the kill feed (5 rows), the chat (8 lines in a scroll view) and the in-room window
// with its lists (10 resolutions, 6 quality levels, 12 players).
void BM_LayoutScreens(benchmark::State& state) {
    World w;
    w.system<Gui>();
    // Scroll positions and the chat text live outside the drawer because the calls take the
    // current value and return the new one, which has to last until the next frame.
    Vector2 s1{0, 0}, s2{0, 0}, s3{0, 0};
    std::string chat;
    addDrawer(w, [&] {
        // The area is 1280 / 3.5, about 366 wide, and starts at about 914, so its right edge meets
        // that of a 1280 wide screen.
        GUILayout::BeginArea(Rect(1280 - 1280 / 3.5f, 85, 1280 / 3.5f, 400));
        for (int i = 0; i < 5; ++i) {
            GUILayout::BeginHorizontal("box");
            // Takes up the row's spare width, which pushes the names to the right edge.
            GUILayout::FlexibleSpace();
            GUILayout::Label("Scout");
            GUILayout::Space(5);
            GUILayout::Label("killed");
            GUILayout::Space(5);
            GUILayout::Label("Medic");
            GUILayout::Space(10);
            GUILayout::EndHorizontal();
        }
        GUILayout::EndArea();
        GUILayout::BeginArea(Rect(5, 370, 1280, 310));
        s1 = GUILayout::BeginScrollView(s1);
        // Placed ahead of the lines, it takes the spare height, so a short chat sits at the bottom
        // of the view.
        GUILayout::FlexibleSpace();
        for (int i = 0; i < 8; ++i) {
            GUILayout::BeginHorizontal({GUILayout::Width(10)});
            GUILayout::Label("  'Scout' : ");
            GUILayout::Space(5);
            GUILayout::Label(" gg");
            GUILayout::EndHorizontal();
        }
        GUILayout::EndScrollView();
        GUILayout::EndArea();
        GUILayout::Window(
            0, Rect(270, 123, 750, 470),
            [&](int) {
                // The id has to be the one given to Window above.
                GUI::BringWindowToFront(0);
                GUILayout::Space(10);
                // Holds three columns side by side: resolutions, quality levels and the menu
                // buttons. Each Begin needs its End in reverse order, or the controls that follow
                // land in the wrong group.
                GUILayout::BeginHorizontal();
                GUILayout::BeginVertical();
                GUILayout::Label("Resolution");
                s2 = GUILayout::BeginScrollView(s2, {GUILayout::Width(240), GUILayout::Height(170)});
                for (int i = 0; i < 10; ++i)
                    GUILayout::Button("1280 x 720");
                GUILayout::EndScrollView();
                GUILayout::EndVertical();
                GUILayout::BeginVertical();
                GUILayout::Label("Quality");
                s3 = GUILayout::BeginScrollView(s3, {GUILayout::Width(240), GUILayout::Height(170)});
                for (int i = 0; i < 6; ++i)
                    GUILayout::Button("Good");
                GUILayout::EndScrollView();
                GUILayout::EndVertical();
                GUILayout::BeginVertical();
                GUILayout::Button("Soldier 3");
                GUILayout::Button("Zombie 2");
                GUILayout::Button("Resume");
                GUILayout::Button("Leave Room");
                GUILayout::EndVertical();
                GUILayout::EndHorizontal();
                // Comes after the columns' row is closed, so the player rows stack below them. The
                // fixed widths add up to 310 and line the columns up from row to row, while the
                // flexible space moves the ping to the right.
                for (int i = 0; i < 12; ++i) {
                    GUILayout::BeginHorizontal("box");
                    GUILayout::Label("Scout", {GUILayout::Width(150)});
                    GUILayout::Label("Kills: 3", {GUILayout::Width(80)});
                    GUILayout::Label("Deaths: 1", {GUILayout::Width(80)});
                    GUILayout::FlexibleSpace();
                    GUILayout::Label("Ping: 40");
                    GUILayout::EndHorizontal();
                }
                // Names the control that comes next, so nothing may be put between this call and
                // the text field.
                GUI::SetNextControlName("ChatField");
                chat = GUILayout::TextField(chat, {GUILayout::Width(400)});
            },
            "Room: Arena");
    });
    for (auto _ : state)
        w.step(0.02f);
}
BENCHMARK(BM_LayoutScreens);

// The widget tree: a canvas with range(0) rows of a text and an icon under a scrolling container.
void BM_WidgetRows(benchmark::State& state) {
    World w;
    w.system<Gui>();
    GameObject* canvas = w.createObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* list = w.createObject("Content", canvas->transform());
    list->AddComponent<ScrollContent>()->rect = {50, 50, 600, 600};
    for (int i = 0; i < state.range(0); ++i) {
        GameObject* row = w.createObject("Row", list->transform());
        row->AddComponent<Image>()->rect = {0, 0, 0, 30};
        GameObject* text = w.createObject("Name", row->transform());
        auto* t = text->AddComponent<Text>();
        t->fill = true;
        // Set once here and not touched in the loop, so the frames measure a list whose content
        // does not change.
        t->text = "Match " + std::to_string(i);
    }
    for (auto _ : state)
        w.step(0.02f);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// At 30 high, 12 rows come to 360 and fit the 600 high container, while 100 rows come to 3000 and
// reach far beyond it.
BENCHMARK(BM_WidgetRows)->Arg(12)->Arg(100);

// Input sampling with a held key, a moving mouse and typing every frame.
void BM_InputFrame(benchmark::State& state) {
    World w;
    Input& in = w.system<Input>();
    ScriptedInput& src = in.scripted();
    // Pressed once and not released, so both keys stay down for the whole run.
    src.press("w");
    src.press("left shift");
    for (auto _ : state) {
        // The movement and the tap are queued before the step, so that the frame being timed has
        // them to sample.
        src.moveMouseBy({3, -1});
        src.tap("space");
        w.step(0.02f);
        // Reading the axis is part of the measured frame, and DoNotOptimize keeps the unused
        // result from being dropped.
        benchmark::DoNotOptimize(in.axis("Vertical"));
    }
}
BENCHMARK(BM_InputFrame);

// range(0) characters, each with a 24-clip body playing a looping movement clip, a restricted
// upper-body clip and a cross-fade every 10 frames.
void BM_AnimationPlayers(benchmark::State& state) {
    World w;
    std::vector<Animation*> players;
    for (int p = 0; p < state.range(0); ++p) {
        GameObject* body = w.createObject("Body");
        Transform* shoulder = w.createObject("ShoulderR", body->transform())->transform();
        auto* a = body->AddComponent<Animation>();
        for (int c = 0; c < 24; ++c)
            a->AddClip({"clip" + std::to_string(c), 1.0f, WrapMode::Loop});
        // The last clip gets a layer of its own and is limited to the shoulder, so it can go on
        // playing while the other clips cross-fade on the body.
        a->state("clip23")->layer = 4;
        a->state("clip23")->AddMixingTransform(shoulder);
        a->Play("clip23");
        players.push_back(a);
    }
    int frame = 0;
    for (auto _ : state) {
        // The increment happens before the clip name is made: frame 0 picks clip1, frame 10
        // clip11, frame 20 clip1 again, so the fades swing between these two and leave clip23
        // alone. A 0.3 s fade lasts 15 steps, so the next one starts before it has ended.
        if (frame++ % 10 == 0)
            for (auto* a : players)
                a->CrossFade("clip" + std::to_string(frame % 20), 0.3f);
        w.step(0.02f);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimationPlayers)->Arg(12);

// range(0) audio sources, half of them playing.
void BM_AudioSources(benchmark::State& state) {
    World w;
    for (int i = 0; i < state.range(0); ++i) {
        auto* s = w.createObject("Emitter")->AddComponent<AudioSource>();
        s->clip = AudioClip("loop", 2.0f);
        // The clip is 2 seconds long, or 100 steps. Without looping the sources would run out and
        // the rest of the run would time silent ones.
        s->loop = true;
        if (i % 2 == 0) s->Play();
    }
    for (auto _ : state)
        w.step(0.02f);
    // Counts the silent sources too, so the rate is per source in the world and not per playing
    // one.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AudioSources)->Arg(100);

}  // namespace
}  // namespace sk

BENCHMARK_MAIN();
