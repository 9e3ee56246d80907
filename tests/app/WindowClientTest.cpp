// The window client on shipped content: three clients in a Warehouse match on an embedded relay, the
// first shown in an off-screen window. What it draws is checked in pixels against the camera's
// projection and the GUI's display list; SDL events drive its character as scripted input does.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/DemoWatcher.h"
#include "app/MatchSeat.h"
#include "app/WindowClient.h"
#include "game/GameComponents.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/NameplateBehaviour.h"
#include "game/player/NameplatesHandler.h"
#include "game/player/WhoKilledWho.h"
#include "game/ui/MultiplayerChat.h"
#include "game/vehicles/VehicleBehaviour.h"
#include "game/weapons/WeaponItem.h"
#include "game/weapons/WeaponScript.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Renderer.h"
#include "platform/core/Str.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/gui/GuiService.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/net/LocalNetwork.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "platform/render/Camera.h"
#include "platform/render/GuiRenderer.h"
#include "platform/render/ImageFile.h"
#include "platform/render/Light.h"
#include "platform/render/SceneRenderer.h"
#include "platform/window/WindowInput.h"
#include "services/relay/RelayHost.h"
#include "support/WorldStepper.h"
#include "support/app/WindowPixels.h"

// These tests keep a window and its GL context (with the software renderer's threads) to process exit.
// LeakSanitizer's scan at exit can crash while those threads run, so this binary leaves leak detection
// off under the sanitizers; the rest of the suite keeps it.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace sk::app {
namespace {

using test::textPixelsIn;

using test::kDt;

// Chromaticity: colour with its brightness divided out, so shading does not move it much.
Vector3 chroma(const Color& c) {
    const float sum = c.r + c.g + c.b;
    return sum > 0 ? Vector3(c) / sum : Vector3(1.0f / 3);
}

// Which of the named colours a pixel is nearest to.
std::string nearest(const Color& pixel, const std::vector<std::pair<std::string, Color>>& palette) {
    std::string best;
    float bestD = 1e9f;
    for (const auto& [name, c] : palette) {
        const float d = glm::length(chroma(pixel) - chroma(c)) + 0.3f * std::abs(pixel.a - c.a);
        if (d < bestD) bestD = d, best = name;
    }
    return best;
}

Color materialOf(World& w, const std::string& path) {
    GameObject* o = w.find(path);
    EXPECT_NE(o, nullptr) << path;
    return o && o->GetComponent<Renderer>() ? o->GetComponent<Renderer>()->color : Color(0);
}

class WindowClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s = new Shared();
        WindowClient::Options o;
        // Off-screen unless the test runs in a real X server (see CMakeLists.txt).
        const char* real = std::getenv("SKIRMISH_TEST_WINDOW");
        o.window.offscreen = !(real && std::string(real) == "x11");
        o.sound = false;
        auto c = WindowClient::open(o);
        ASSERT_TRUE(c) << c.error();
        s->client = std::move(*c);
        ASSERT_EQ(s->client->window().offscreen(), o.window.offscreen) << s->client->window().driver();
        s->content = std::make_shared<Content>();
        registerGameComponents(s->content->registry());
        ASSERT_TRUE(s->content->loadDirectory(Content::defaultDirectory()));
        s->content->addScene("Main", [](GameObject&) {});
        s->relayLog.setEchoLevel(LogLevel::Error);
        s->relay = std::make_unique<RelayHost>(s->network.server(), RelayConfig{}, s->relayLog);
        for (int i = 0; i < 3; ++i) {
            auto w = std::make_unique<World>(
                World::Options{.name = str("Client", i), .seed = 7u + i, .content = s->content});
            w->log().setEchoLevel(LogLevel::Error);
            w->system<NetworkClient>().setConnector(s->network.connector());
            w->system<NetworkClient>().setNickName(str("Client", i));
            s->seats.push_back(std::make_unique<MatchSeat>(*w, SeatSettings{.listWait = i == 0 ? 0.0 : 5.0}));
            s->worlds.push_back(std::move(w));
        }
        s->client->attach(*s->worlds[0]);
        s->scripted = &s->worlds[1]->system<Input>().scripted();
        s->seats[0]->start();
        // The others come in once the room exists, one after the other.
        for (int i = 1; i < 3; ++i) {
            ASSERT_TRUE(run(
                [&] { return s->seats[static_cast<size_t>(i - 1)]->stage() == MatchSeat::Stage::Playing; }));
            s->seats[static_cast<size_t>(i)]->start();
        }
        ASSERT_TRUE(run([&] { return s->seats[2]->stage() == MatchSeat::Stage::Playing; }));
        // Everyone's copies have arrived everywhere and spawn protection has worn off.
        for (int f = 0; f < 200; ++f)
            step();
    }
    static void TearDownTestSuite() {
        // The window's GL context itself stays to process exit (see Window).
        s->client.reset();
        delete s;
        s = nullptr;
    }

    static void step() {
        s->network.advance(kDt * 1000.0);
        s->relay->update();
        for (size_t i = 0; i < s->worlds.size(); ++i) {
            s->worlds[i]->step(kDt);
            s->seats[i]->advance();
            s->seats[i]->armCharacters();
        }
    }
    static bool run(const std::function<bool()>& done, int frames = 1500) {
        for (int f = 0; f < frames && !done(); ++f) {
            s->client->pollEvents();
            step();
        }
        return done();
    }
    static World& viewer() { return *s->worlds[0]; }
    static GameObject* character(int i) {
        auto* m = RoomMultiplayerMenu::instance.in(*s->worlds[static_cast<size_t>(i)]).get();
        return m ? m->Player.get() : nullptr;
    }
    // Draws the viewer's world as it stands and reads the pixels back.
    static PixelImage draw() {
        s->client->drawFrame(false);
        return s->client->capture();
    }
    // A camera of the test's own, placed as given and taking over the view.
    static Camera* poseCamera(const Vector3& at, const Vector3& euler) {
        World::Scope scope(viewer());
        if (!s->camera) {
            GameObject* o = viewer().createObject("TestCamera");
            o->tag = "MainCamera";
            s->camera = o->AddComponent<Camera>();
            // The character's own camera steps aside.
            for (auto* c : viewer().findObjectsOfType<Camera>())
                if (c != s->camera) c->setEnabled(false);
        }
        s->camera->transform()->setPosition(at);
        s->camera->transform()->setRotation(Quat::Euler(euler));
        return s->camera;
    }

    struct Shared {
        std::unique_ptr<WindowClient> client;
        std::shared_ptr<Content> content;
        LocalNetwork network{3};
        Log relayLog{"relay"};
        std::unique_ptr<RelayHost> relay;
        std::vector<std::unique_ptr<World>> worlds;
        std::vector<std::unique_ptr<MatchSeat>> seats;
        ScriptedInput* scripted = nullptr;
        Camera* camera = nullptr;
    };
    static inline Shared* s = nullptr;
};

TEST_F(WindowClientTest, WarehouseFromAKnownPoseShowsFloorWallAndSkyWhereTheCameraProjectsThem) {
    Camera* cam = poseCamera({0, 1.7f, -10}, {0, 0, 0});
    const PixelImage before = draw();
    ASSERT_EQ(before.width, 1280);
    ASSERT_EQ(before.height, 720);
    auto pixelOf = [&](const PixelImage& img, const Vector3& world) {
        const Vector3 p = cam->WorldToScreenPoint(world);
        EXPECT_GT(p.z, 0);
        const int x = static_cast<int>(p.x), y = img.height - 1 - static_cast<int>(p.y);
        EXPECT_TRUE(x >= 0 && x < img.width && y >= 0 && y < img.height) << "off screen";
        return img.pixel(x, y);
    };
    // Each surface is told apart by painting it: the pixel its point projects to takes the new paint,
    // the other surfaces' pixels keep theirs.
    struct Case {
        const char* object;
        Vector3 world;
    } cases[] = {
        {"Floor", {0, 0, -5}},  // five metres ahead, on the ground
        {"Floor", {-4, 0, -2}},
        {"Walls/WallNorth", {-12, 2.5f, 30}},  // the far wall, beside the moving platform's path
        {"Walls/WallNorth", {12, 1.0f, 30}},
    };
    const Color paint{0.1f, 0.9f, 0.1f, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        Renderer* r = viewer().find(c.object)->GetComponent<Renderer>();
        const Color material = r->color;
        const Color original = pixelOf(before, c.world);
        EXPECT_EQ(nearest(original, {{"material", material}, {"paint", paint}}), "material");
        r->color = paint;
        const PixelImage painted = draw();
        r->color = material;
        EXPECT_EQ(nearest(pixelOf(painted, c.world), {{"material", material}, {"paint", paint}}), "paint");
        for (const Case& other : cases) {
            if (std::string(other.object) != c.object) {
                EXPECT_EQ(pixelOf(painted, other.world), pixelOf(before, other.world)) << other.object;
            }
        }
    }
    // Above the far wall is the sky: the clear colour itself, untouched by light or fog.
    const Color sky = pixelOf(before, {0, 12, 30});
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(sky[i], SceneStyle{}.sky[i], 2.5f / 255);
}

TEST_F(WindowClientTest, AFlashlightBrightensTheFloorInsideItsConeOnly) {
    Camera* cam = poseCamera({0, 1.7f, -10}, {0, 0, 0});
    const PixelImage dark = draw();
    GameObject* torch;
    {
        World::Scope scope(viewer());
        torch = viewer().createObject("Flashlight");
        torch->transform()->setPosition({0, 1.5f, -5});
        torch->transform()->setRotation(Quat::Euler({60, 0, 0}));  // down at the floor ahead
        auto* light = torch->AddComponent<Light>();
        light->type = Light::Type::Spot;
        light->spotAngle = 30;
        light->range = 15;
    }
    const PixelImage lit = draw();
    viewer().destroy(torch);
    step();
    auto at = [&](const PixelImage& img, const Vector3& world) {
        const Vector3 p = cam->WorldToScreenPoint(world);
        return img.pixel(static_cast<int>(p.x), img.height - 1 - static_cast<int>(p.y));
    };
    // The cone's middle meets the floor 1.5 / tan(60) = 0.87 m ahead of the torch.
    const Vector3 spot{0, 0, -5 + 1.5f / std::tan(60 * Mathf::Deg2Rad)};
    EXPECT_GT(at(lit, spot).r, at(dark, spot).r + 0.2f);
    EXPECT_EQ(at(lit, {-4, 0, -2}), at(dark, {-4, 0, -2})) << "outside the cone nothing changes";
}

TEST_F(WindowClientTest, AMuzzleFlashsPointLightBrightensTheFloorAllRoundWithinItsRange) {
    Camera* cam = poseCamera({0, 1.7f, -10}, {20, 0, 0});
    const PixelImage dark = draw();
    GameObject* flash;
    {
        World::Scope scope(viewer());
        flash = viewer().createObject("Flash");
        flash->transform()->setPosition({0, 0.8f, -5});
        flash->transform()->setRotation(Quat::Euler({0, 0, 0}));  // facing away: a point light does not care
        auto* light = flash->AddComponent<Light>();
        light->type = Light::Type::Point;
        light->range = 4;
        light->intensity = 1.5f;
    }
    const PixelImage lit = draw();
    (void)writePng(testing::TempDir() + "point_light.png", lit);
    viewer().destroy(flash);
    step();
    auto at = [&](const PixelImage& img, const Vector3& world) {
        const Vector3 p = cam->WorldToScreenPoint(world);
        return img.pixel(static_cast<int>(p.x), img.height - 1 - static_cast<int>(p.y));
    };
    // In front of it, behind it and beside it the floor is brighter; past its range nothing changes.
    for (const Vector3 near : {Vector3(0, 0, -4.5f), Vector3(0, 0, -5.6f), Vector3(0.7f, 0, -5)})
        EXPECT_GT(at(lit, near).r, at(dark, near).r + 0.1f) << near.x << ", " << near.z;
    EXPECT_EQ(at(lit, {-4, 0, -2}), at(dark, {-4, 0, -2})) << "out of range nothing changes";
}

TEST_F(WindowClientTest, TheLowestQualityLevelsDrawWithoutFog) {
    Camera* cam = poseCamera({0, 1.7f, -10}, {0, 0, 0});
    auto wallPixel = [&](int level) {
        {
            World::Scope scope(viewer());
            viewer().system<Display>().setQualityLevel(level);
        }
        const PixelImage img = draw();
        const Vector3 p = cam->WorldToScreenPoint({-12, 2.5f, 30});
        return img.pixel(static_cast<int>(p.x), img.height - 1 - static_cast<int>(p.y));
    };
    const Color fogged = wallPixel(3), clear = wallPixel(0);
    const Color sky = SceneStyle{}.sky;
    // Forty metres of fog pull the wall towards the sky; without it the wall keeps its own colour.
    EXPECT_GT(glm::length(Vector3(clear) - Vector3(sky)),
              glm::length(Vector3(fogged) - Vector3(sky)) + 0.03f);
    EXPECT_EQ(wallPixel(1), clear);
    EXPECT_EQ(wallPixel(5), fogged);
    wallPixel(3);
}

TEST_F(WindowClientTest, AnotherPlayersBonesAreDrawnAsAStickFigureInItsTeamColour) {
    // The viewer's copy of client 1's character.
    GameObject* mine = character(1);
    ASSERT_NE(mine, nullptr);
    GameObject* copy = nullptr;
    for (auto& o : viewer().objects())
        if (o->parentObject() == nullptr && o->name == mine->name && o->tag == "Remote") copy = o.get();
    ASSERT_NE(copy, nullptr) << "the viewer has no copy of " << mine->name;
    const Vector3 feet = copy->transform()->position();
    const Quaternion facing = copy->transform()->rotation();
    // From three metres in front of it, at chest height, looking at it.
    const Vector3 eye = feet + facing * Vector3(0, 1.2f, 3);
    Camera* cam = poseCamera(eye, Quat::EulerAngles(facing * Quat::Euler(0, 180, 0)));
    const PixelImage img = draw();
    (void)writePng(testing::TempDir() + "remote_stick_figure.png", img);
    const Renderer* body = viewer().find(copy->name + "/Body")
                               ? viewer().find(copy->name + "/Body")->GetComponent<Renderer>()
                               : nullptr;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->shape, "skeleton");
    const RoomMultiplayerMenu* m = RoomMultiplayerMenu::instance.in(viewer()).get();
    ASSERT_NE(m, nullptr);
    const std::vector<std::pair<std::string, Color>> palette{
        {"Soldier", m->team_1_Color},
        {"Zombie", m->team_2_Color},
        {"sky", SceneStyle{}.sky},
        {"floor", materialOf(viewer(), "Floor")},
        {"wall", materialOf(viewer(), "Walls/WallNorth")}};
    std::string team;
    copy->GetComponent<NetworkView>()->owner().get("TeamName", team);
    ASSERT_FALSE(team.empty());
    auto at = [&](const Vector3& local) {
        const Vector3 p = cam->WorldToScreenPoint(feet + facing * local);
        return nearest(img.pixel(static_cast<int>(p.x), img.height - 1 - static_cast<int>(p.y)), palette);
    };
    // Rods along the spine, the thighs and the upper arms; air between the legs and a metre aside.
    const auto* skeleton = copy->transform()->Find("Body/Skeleton/Hips");
    ASSERT_NE(skeleton, nullptr);
    for (const Vector3 bone : {Vector3(0, 1.25f, 0), Vector3(-0.12f, 0.7f, 0), Vector3(0.12f, 0.7f, 0),
                               Vector3(-0.22f, 1.25f, 0), Vector3(0.22f, 1.25f, 0)})
        EXPECT_EQ(at(bone), team) << "bone at " << bone.x << ", " << bone.y;
    for (const Vector3 air : {Vector3(0, 0.4f, 0), Vector3(1.0f, 0.75f, 0), Vector3(-0.5f, 1.0f, 0)})
        EXPECT_NE(at(air), team) << "air at " << air.x << ", " << air.y;
}

TEST_F(WindowClientTest, AVehicleIsPaintedInItsSidesTextureOnScreen) {
    GameObject* car = nullptr;
    {
        World::Scope scope(viewer());
        car = viewer().instantiate("Car", {0, 0.2f, 0});
    }
    ASSERT_NE(car, nullptr);
    Camera* cam = poseCamera({6, 2.5f, -6}, {15, -45, 0});
    auto* behaviour = car->GetComponent<VehicleBehaviour>();
    ASSERT_NE(behaviour, nullptr);
    // The sides' paint as the window sees it: the mean colour of each texture.
    const std::optional<Color> soldier = s->client->textureColor("vehicle_soldier"),
                               zombie = s->client->textureColor("vehicle_zombie");
    ASSERT_TRUE(soldier && zombie);
    const std::vector<std::pair<std::string, Color>> palette{{"Soldier", *soldier},
                                                             {"Zombie", *zombie},
                                                             {"sky", SceneStyle{}.sky},
                                                             {"floor", materialOf(viewer(), "Floor")}};
    for (const char* team : {"Soldier", "Zombie"}) {
        behaviour->teamName = team;
        step();
        const PixelImage img = draw();
        (void)writePng(testing::TempDir() + "vehicle_" + team + ".png", img);
        // The side of the body facing the camera, in the sun's light and shade: the paint it is nearest.
        const Vector3 p = cam->WorldToScreenPoint(car->transform()->TransformPoint({0.3f, 1.05f, -1.0f}));
        const Color seen = img.pixel(static_cast<int>(p.x), img.height - 1 - static_cast<int>(p.y));
        EXPECT_EQ(nearest(seen, palette), team);
    }
    viewer().destroy(car);
    step();
}

TEST_F(WindowClientTest, HudTextIsDrawnInsideTheRectangleTheDisplayListGivesIt) {
    poseCamera({0, 1.7f, -10}, {0, 0, 0});
    const PixelImage img = draw();
    const auto hp = viewer().system<Gui>().displayList().findContaining("HP");
    ASSERT_FALSE(hp.empty()) << "the health display is not in the display list";
    const DrawItem& item = *hp.front();
    // Glyph cores are the text colour blended at its alpha over the dark box: far brighter than the
    // box, the floor or the sky's blue.
    const Color expected = item.textColor * item.textColor.a;
    auto isText = [&](const Color& c) { return glm::length(Vector3(c) - Vector3(expected)) < 0.15f; };
    int inside = 0;
    for (int y = static_cast<int>(item.rect.y); y < static_cast<int>(item.rect.yMax()); ++y)
        for (int x = static_cast<int>(item.rect.x); x < static_cast<int>(item.rect.xMax()); ++x)
            inside += isText(img.pixel(x, y));
    EXPECT_GT(inside, 20) << "no pixels of the text colour inside " << item.rect.x << "," << item.rect.y;
    // A band just outside the rectangle holds none of the text.
    int outside = 0;
    for (int x = static_cast<int>(item.rect.x); x < static_cast<int>(item.rect.xMax()); ++x)
        for (int y : {static_cast<int>(item.rect.y) - 3, static_cast<int>(item.rect.yMax()) + 2})
            outside += isText(img.pixel(x, y));
    EXPECT_EQ(outside, 0);
}

// Draws a password field and two plain text fields side by side.
struct Fields : Component {
    SK_COMPONENT(Fields)
    void OnGUI() override {
        GUI::PasswordField(Rect(100, 100, 200, 30), "secret");
        GUI::TextField(Rect(100, 150, 200, 30), "******");
        GUI::TextField(Rect(100, 200, 200, 30), "secret");
    }
};

TEST_F(WindowClientTest, APasswordFieldShowsAsterisksNotItsText) {
    World w(World::Options{.name = "fields", .content = s->content});
    s->client->attach(w);
    w.createObject("Fields")->AddComponent<Fields>();
    w.step(kDt);
    s->client->show(w);
    const PixelImage img = draw();
    s->client->show(viewer());
    auto region = [&](int top) {
        std::vector<Color> px;
        for (int y = top; y < top + 30; ++y)
            for (int x = 100; x < 300; ++x)
                px.push_back(img.pixel(x, y));
        return px;
    };
    EXPECT_EQ(region(100), region(150)) << "the password field does not look like six asterisks";
    EXPECT_NE(region(100), region(200)) << "the password field shows its text";
    EXPECT_NE(region(150), region(200));
}

// Labels laid out to the width of their text: narrow and wide letters, and a line break.
struct Labels : Component {
    SK_COMPONENT(Labels)
    void OnGUI() override {
        GUILayout::BeginArea(Rect(20, 20, 900, 600));
        for (const char* text :
             {"WWWWWWWWWW", "iiiiiiiiiiiiiiiiiiii", "Round over: Soldier win", "two\nlines here"})
            GUILayout::Label(text, {GUILayout::ExpandWidth(false)});
        GUILayout::EndArea();
    }
};

// Text pixels (the light grey of the built-in skin's text, brighter than the sky behind it) along a
// rectangle's rows and a good way past its ends: their left-, right-, top- and bottom-most positions.
struct Ink {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1, count = 0;
};
Ink inkIn(const PixelImage& img, const Rect& r) {
    Ink ink;
    for (int y = std::max(0, static_cast<int>(r.y) - 2);
         y < std::min(img.height, static_cast<int>(r.yMax()) + 2); ++y)
        for (int x = std::max(0, static_cast<int>(r.x) - 20);
             x < std::min(img.width, static_cast<int>(r.xMax()) + 60); ++x)
            if (const Color c = img.pixel(x, y); std::min({c.r, c.g, c.b}) > 0.6f) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.count;
            }
    return ink;
}

TEST_F(WindowClientTest, TheGuiMeasuresTextWithTheFontItIsDrawnIn) {
    World w(World::Options{.name = "labels", .content = s->content});
    s->client->attach(w);
    w.createObject("Labels")->AddComponent<Labels>();
    w.step(kDt);
    s->client->show(w);
    const PixelImage img = draw();
    s->client->show(viewer());
    const auto labels = w.system<Gui>().displayList().ofKind(DrawKind::Label);
    ASSERT_EQ(labels.size(), 4u);
    float lastBottom = 0;
    for (const DrawItem* d : labels) {
        SCOPED_TRACE(d->text);
        const Ink ink = inkIn(img, d->rect);
        ASSERT_GT(ink.count, 0);
        // The text starts inside the label's padding and ends where the measure put it: the rectangle
        // is the text's width plus the padding on both sides.
        EXPECT_GE(ink.left, static_cast<int>(d->rect.x + d->padding.left) - 1);
        EXPECT_NEAR(ink.right, d->rect.xMax() - d->padding.right, 2.5f);
        EXPECT_GE(ink.top, static_cast<int>(d->rect.y));
        EXPECT_LE(ink.bottom, static_cast<int>(d->rect.yMax()));
        EXPECT_GE(d->rect.y, lastBottom) << "labels overlap";
        lastBottom = d->rect.yMax();
    }
}

// Two overlapping boxes at different depths, and a label wider than the group that holds it.
struct Layers : Component {
    SK_COMPONENT(Layers)
    int myDepth = 0;
    Color tint{1, 1, 1, 1};
    Vector2 at{0, 0};
    bool clipped = false;
    void OnGUI() override {
        GUI::depth = myDepth;
        GUI::backgroundColor = tint;
        GUI::Box(Rect(at.x, at.y, 200, 100), "");
        if (clipped) {
            GUI::BeginGroup(Rect(500, 400, 60, 40));
            GUI::Label(Rect(0, 0, 400, 40), "WWWWWWWWWWWWWWWWWWWW");
            GUI::EndGroup();
        }
    }
};

TEST_F(WindowClientTest, LowerDepthIsDrawnOnTopAndGroupsClipTheirContents) {
    World w(World::Options{.name = "layers", .content = s->content});
    s->client->attach(w);
    // The box on top is recorded first, so only the depth can put it there.
    auto* above = w.createObject("Above")->AddComponent<Layers>();
    above->myDepth = -5;
    above->tint = {0, 1, 0, 1};
    above->at = {200, 150};
    above->clipped = true;
    auto* below = w.createObject("Below")->AddComponent<Layers>();
    below->myDepth = 5;
    below->tint = {1, 0, 0, 1};
    below->at = {100, 100};
    w.step(kDt);
    s->client->show(w);
    const PixelImage img = draw();
    s->client->show(viewer());
    auto redness = [&](int x, int y) { return img.pixel(x, y).r - img.pixel(x, y).g; };
    // The built-in skin's boxes are dark and see-through, so a tint shows as a lean, not a full colour.
    EXPECT_GT(redness(150, 120), 0.0f) << "the red box alone";
    EXPECT_LT(redness(250, 170), -0.05f) << "where they overlap, the green box (lower depth) is on top";
    EXPECT_GT(redness(150, 120) - redness(250, 170), 0.1f);
    const DrawItem* label = w.system<Gui>().displayList().find("WWWWWWWWWWWWWWWWWWWW");
    ASSERT_NE(label, nullptr);
    const Ink ink = inkIn(img, Rect(500, 400, 400, 40));
    ASSERT_GT(ink.count, 0);
    EXPECT_GE(ink.left, 500);
    EXPECT_LT(ink.right, 560) << "text drawn outside its group";
}

// A shipped sprite and one that does not exist.
struct Sprites : Component {
    SK_COMPONENT(Sprites)
    void OnGUI() override {
        GUI::DrawTexture(Rect(50, 50, 64, 64), "hitMark");
        GUI::DrawTexture(Rect(200, 50, 64, 64), "noSuchSprite");
        GUI::DrawTexture(Rect(300, 50, 64, 64), "../maps/Warehouse");
    }
};

TEST_F(WindowClientTest, SpritesFromContentAreDrawnInTheirRectanglesAndMissingOnesAreSkipped) {
    World w(World::Options{.name = "sprites", .content = s->content});
    s->client->show(w);
    w.step(kDt);
    const PixelImage empty = draw();  // the same world before it drew anything: its sky
    w.createObject("Sprites")->AddComponent<Sprites>();
    w.step(kDt);
    const PixelImage img = draw();
    s->client->show(viewer());
    // The hit mark: white strokes along the diagonals, clear between them.
    const Color stroke = img.pixel(50 + 12, 50 + 12), gap = img.pixel(50 + 32, 50 + 6);
    EXPECT_GT(std::min({stroke.r, stroke.g, stroke.b}), 0.95f);
    EXPECT_EQ(gap, empty.pixel(50 + 32, 50 + 6));
    for (int x : {232, 332})
        EXPECT_EQ(img.pixel(x, 82), empty.pixel(x, 82)) << "nothing drawn for a missing sprite";
    EXPECT_TRUE(s->client->gui().missingTextures().count("noSuchSprite"));
    EXPECT_TRUE(s->client->gui().missingTextures().count("../maps/Warehouse"));
    EXPECT_FALSE(s->client->gui().missingTextures().count("hitMark"));
}

void push(const SDL_Event& e) {
    SDL_Event copy = e;
    ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
}

void pushKey(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    push(e);
}

void pushMotion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    e.motion.x = 640;
    e.motion.y = 360;
    push(e);
}

TEST_F(WindowClientTest, SdlKeysAndMouseMoveAndTurnTheCharacterAsScriptedInputDoes) {
    GameObject* a = character(0);
    GameObject* b = character(1);
    ASSERT_TRUE(a && b);
    const Vector3 a0 = a->transform()->position(), b0 = b->transform()->position();
    const float yawA0 = a->transform()->eulerAngles().y, yawB0 = b->transform()->eulerAngles().y;
    // The same hand on both: turn right for ten frames, then walk forward for a second.
    for (int f = 0; f < 60; ++f) {
        if (f < 10) {
            pushMotion(12, 0);
            s->scripted->moveMouseBy({12, 0});
        }
        if (f == 10) {
            pushKey(SDLK_w, true);
            s->scripted->press("w");
        }
        ASSERT_TRUE(s->client->pollEvents());
        step();
    }
    pushKey(SDLK_w, false);
    s->scripted->release("w");
    ASSERT_TRUE(s->client->pollEvents());
    step();
    const float turnedA = Mathf::DeltaAngle(yawA0, a->transform()->eulerAngles().y);
    const float turnedB = Mathf::DeltaAngle(yawB0, b->transform()->eulerAngles().y);
    EXPECT_GT(turnedA, 1.0f) << "the mouse did not turn the character to the right";
    EXPECT_NEAR(turnedA, turnedB, 0.01f);
    const Vector3 da = a->transform()->position() - a0, db = b->transform()->position() - b0;
    const float walkedA = glm::length(Vector2(da.x, da.z)), walkedB = glm::length(Vector2(db.x, db.z));
    EXPECT_GT(walkedA, 1.0f) << "W did not walk the character";
    EXPECT_NEAR(walkedA, walkedB, 0.05f);
    // Forward is where the character faces.
    const Vector3 facing = a->transform()->forward();
    EXPECT_GT(
        glm::dot(Vec3::Normalize(Vector3(da.x, 0, da.z)), Vec3::Normalize(Vector3(facing.x, 0, facing.z))),
        0.95f);
}

void pushButton(Uint8 button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = 640;
    e.button.y = 360;
    push(e);
}

size_t shotsHeard(World& w) {
    size_t n = 0;
    for (const PlayedSound& p : w.system<AudioSystem>().played())
        n += p.clip.size() > 5 && p.clip.compare(p.clip.size() - 5, 5, "_fire") == 0;
    return n;
}

TEST_F(WindowClientTest, TheLeftMouseButtonFiresTheWeaponWithItsSound) {
    ASSERT_NE(character(0), nullptr);
    // The weapon is drawn by now; the right button (SDL's 3) does not fire.
    const size_t before = shotsHeard(viewer());
    pushButton(SDL_BUTTON_RIGHT, true);
    for (int f = 0; f < 20; ++f) {
        ASSERT_TRUE(s->client->pollEvents());
        step();
    }
    pushButton(SDL_BUTTON_RIGHT, false);
    EXPECT_EQ(shotsHeard(viewer()), before);
    pushButton(SDL_BUTTON_LEFT, true);
    for (int f = 0; f < 30; ++f) {
        ASSERT_TRUE(s->client->pollEvents());
        step();
    }
    pushButton(SDL_BUTTON_LEFT, false);
    ASSERT_TRUE(s->client->pollEvents());
    step();
    EXPECT_GT(shotsHeard(viewer()), before) << "holding the left button fired nothing";
}

TEST_F(WindowClientTest, TheWindowFollowsTheResolutionTheGameSets) {
    auto setTo = [&](int width, int height) {
        {
            World::Scope scope(viewer());
            viewer().system<Display>().setResolution(width, height, false);
        }
        step();  // the change takes effect at the start of the next frame
        return draw();
    };
    const PixelImage small = setTo(800, 600);
    EXPECT_EQ(small.width, 800);
    EXPECT_EQ(small.height, 600);
    EXPECT_EQ(s->client->window().width(), 800);
    ASSERT_NE(Camera::main(viewer()), nullptr);
    EXPECT_NEAR(Camera::main(viewer())->aspect(), 800.0f / 600, 1e-4);
    // The display list's HUD is laid out for the new size and drawn inside it.
    const auto hp = viewer().system<Gui>().displayList().findContaining("HP");
    ASSERT_FALSE(hp.empty());
    EXPECT_LE(hp.front()->rect.xMax(), 800);
    const PixelImage back = setTo(1280, 720);
    EXPECT_EQ(back.width, 1280);
    EXPECT_EQ(back.height, 720);
}

// The X server's test extension, loaded at run time (only its run-time library is installed): key
// presses and clicks that reach the window through the X server, as a person's do.
struct XTest {
    using OpenDisplay = void* (*)(const char*);
    using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
    using Flush = int (*)(void*);
    using FakeKey = int (*)(void*, unsigned, int, unsigned long);
    using FakeButton = int (*)(void*, unsigned, int, unsigned long);
    using FakeMotion = int (*)(void*, int, int, int, unsigned long);
    void* display = nullptr;
    KeysymToKeycode keycode = nullptr;
    Flush flush = nullptr;
    FakeKey key = nullptr;
    FakeButton button = nullptr;
    FakeMotion motion = nullptr;

    bool open() {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW);
        void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst) return false;
        auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
        keycode = reinterpret_cast<KeysymToKeycode>(dlsym(x11, "XKeysymToKeycode"));
        flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
        key = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
        button = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
        motion = reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
        if (!openDisplay || !keycode || !flush || !key || !button || !motion) return false;
        display = openDisplay(nullptr);
        return display != nullptr;
    }
};

TEST_F(WindowClientTest, KeysAndClicksThroughTheXServerWalkAndFireTheCharacter) {
    if (s->client->window().driver() != "x11") GTEST_SKIP() << "needs a real X server (the Xvfb run)";
    XTest x;
    ASSERT_TRUE(x.open()) << "the X test extension is not available";
    GameObject* a = character(0);
    ASSERT_NE(a, nullptr);
    // The pointer in the window gives it the keyboard (there is no window manager under Xvfb).
    x.motion(x.display, 0, 640, 360, 0);
    x.flush(x.display);
    for (int f = 0; f < 10; ++f) {
        s->client->pollEvents();
        step();
    }
    // The X server delivers on its own time: frames run until what was sent has arrived.
    auto until = [&](const std::function<bool()>& arrived) {
        for (int i = 0; i < 2000 && !arrived(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            s->client->pollEvents();
            step();
        }
        return arrived();
    };
    Input& in = viewer().system<Input>();
    const unsigned w = x.keycode(x.display, 0x77);  // XK_w
    x.key(x.display, w, 1, 0);
    x.button(x.display, 1, 1, 0);
    x.flush(x.display);
    ASSERT_TRUE(until([&] { return in.key("w") && in.mouseButton(0); }))
        << "the X server's events never arrived";
    const Vector3 start = a->transform()->position();
    const size_t shots = shotsHeard(viewer());
    for (int f = 0; f < 50; ++f) {
        s->client->pollEvents();
        step();
    }
    x.key(x.display, w, 0, 0);
    x.button(x.display, 1, 0, 0);
    x.flush(x.display);
    ASSERT_TRUE(until([&] { return !in.key("w") && !in.mouseButton(0); })) << "the releases never arrived";
    const Vector3 moved = a->transform()->position() - start;
    EXPECT_GT(glm::length(Vector2(moved.x, moved.z)), 1.0f) << "W through the X server did not walk";
    EXPECT_GT(shotsHeard(viewer()), shots) << "the left button through the X server did not fire";
}

TEST_F(WindowClientTest, ChatLinesAreDrawnWithTheSenderInHisTeamColourAndTheTextLiterally) {
    poseCamera({0, 1.7f, -10}, {0, 0, 0});
    MultiplayerChat* chat = MultiplayerChat::SP.in(viewer()).get();
    ASSERT_NE(chat, nullptr);
    {
        World::Scope scope(viewer());
        chat->AddMessage("  'Ann' : ", " <b>gg</b> all", "Soldier");
    }
    step();
    const PixelImage img = draw();
    const DrawItem* name = viewer().system<Gui>().displayList().find("  'Ann' : ", DrawKind::Label);
    const DrawItem* text = viewer().system<Gui>().displayList().find(" <b>gg</b> all", DrawKind::Label);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->richText) << "another player's text is drawn as typed";
    EXPECT_GT(textPixelsIn(img, *name, 0.2f), 10) << "the sender in his team's colour";
    EXPECT_GT(textPixelsIn(img, *text, 0.25f), 10) << "the text in white";
}

TEST_F(WindowClientTest, TheInRoomWindowIsDrawnWithItsButtons) {
    poseCamera({0, 1.7f, -10}, {0, 0, 0});
    RoomMultiplayerMenu* rmm = RoomMultiplayerMenu::instance.in(viewer()).get();
    ASSERT_NE(rmm, nullptr);
    rmm->guiEnabled = true;
    rmm->isPaused = true;
    step();
    const PixelImage img = draw();
    const DisplayList& list = viewer().system<Gui>().displayList();
    const DrawItem* leave = list.find("Leave Room", DrawKind::Button);
    const DrawItem* controls = list.find("Controls", DrawKind::Button);
    ASSERT_NE(leave, nullptr);
    ASSERT_NE(controls, nullptr);
    EXPECT_GT(textPixelsIn(img, *leave, 0.3f), 10);
    EXPECT_GT(textPixelsIn(img, *controls, 0.3f), 10);
    (void)writePng(testing::TempDir() + "room_window.png", img);
    rmm->guiEnabled = false;
    rmm->isPaused = false;
    step();
}

TEST_F(WindowClientTest, APickedCrateIsListedOnScreen) {
    poseCamera({0, 1.7f, -10}, {0, 0, 0});
    GameObject* me = character(0);
    ASSERT_NE(me, nullptr);
    WeaponScript* m4 = nullptr;
    for (WeaponScript* w : me->GetComponentsInChildren<WeaponScript>(true))
        if (w->weaponName == "M4") m4 = w;
    ASSERT_NE(m4, nullptr);
    m4->machineGun.clips = 0;
    WeaponItem* crate = nullptr;
    for (WeaponItem* i : viewer().findObjectsOfType<WeaponItem>())
        if (i->weaponName == "M4") crate = i;
    ASSERT_NE(crate, nullptr) << "the map's crates reached the viewer";
    me->transform()->setPosition(crate->transform()->position());
    ASSERT_TRUE(run([&] { return m4->machineGun.clips > 0; }, 300));
    step();
    const PixelImage img = draw();
    const DrawItem* line = viewer().system<Gui>().displayList().find("Picked ammo for | M4", DrawKind::Box);
    ASSERT_NE(line, nullptr);
    EXPECT_GT(textPixelsIn(img, *line, 0.3f), 10);
}

// The kill feed at the top right and the name plates over the other players, through the viewer's
// eyes: two real lines from the other clients, each player's plate over his character. The frame is
// written as kill_feed.png beside the test's temporary files.
TEST_F(WindowClientTest, TheKillFeedAndTheNamePlatesAreDrawnWhereTheDisplayListPutsThem) {
    Camera* cam = poseCamera({0, 1.7f, -12}, {0, 0, 0});
    GameObject* one = character(1);
    GameObject* two = character(2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    const Vector3 before1 = one->transform()->position(), before2 = two->transform()->position();
    one->transform()->setPosition({-2.5f, 0.05f, -4});
    two->transform()->setPosition({2.5f, 0.05f, -4});
    NameplatesHandler* plates = NameplatesHandler::instance.in(viewer()).get();
    ASSERT_NE(plates, nullptr);
    plates->OnlyViewTeammates = false;
    {
        World::Scope scope(*s->worlds[1]);
        s->worlds[1]->findWithTag("Network")->SendMessage("AddKillNotification", character(2)->name);
    }
    {
        World::Scope scope(*s->worlds[2]);
        s->worlds[2]->findWithTag("Network")->SendMessage("PlayerFellDown", character(2)->name);
    }
    WhoKilledWho* feed = viewer().findWithTag("Network")->GetComponent<WhoKilledWho>();
    ASSERT_NE(feed, nullptr);
    ASSERT_TRUE(run([&] { return feed->whoKillWho.size() == 2; }, 200));
    ASSERT_TRUE(run(
        [&] {
            auto* p1 = plates->plateOf(s->worlds[1]->system<NetworkClient>().localActor());
            auto* p2 = plates->plateOf(s->worlds[2]->system<NetworkClient>().localActor());
            return p1 && p2 && p1->plateUI && p2->plateUI && p1->plateUI->gameObject()->activeSelf() &&
                   p2->plateUI->gameObject()->activeSelf();
        },
        100));
    // The viewer's copies have eased to where their owners put them.
    auto copyOf = [&](int i) {
        return plates->plateOf(s->worlds[static_cast<size_t>(i)]->system<NetworkClient>().localActor())
            ->plateUI->controller.get();
    };
    ASSERT_TRUE(run(
        [&] {
            for (int i : {1, 2})
                if (!copyOf(i) ||
                    Vec3::Distance(copyOf(i)->position(), character(i)->transform()->position()) > 0.05f)
                    return false;
            return true;
        },
        100));
    step();
    const PixelImage img = draw();
    (void)writePng(testing::TempDir() + "kill_feed.png", img);

    const DisplayList& list = viewer().system<Gui>().displayList();
    const std::string killer = one->name, victim = two->name;
    const DrawItem* verb = list.find("killed", DrawKind::Label);
    const DrawItem* fell = list.find("fell down", DrawKind::Label);
    ASSERT_NE(verb, nullptr);
    ASSERT_NE(fell, nullptr);
    // The feed's rows sit in the top right quarter, oldest on top, every text drawn.
    EXPECT_GT(verb->rect.x, img.width - img.width / 3.5f - 1);
    // (The two senders' lines may arrive in either order.)
    const bool killFirst = feed->whoKillWho.front().middleText == "killed";
    EXPECT_LT((killFirst ? verb : fell)->rect.y, (killFirst ? fell : verb)->rect.y);
    EXPECT_GT(textPixelsIn(img, *verb, 0.3f), 5) << "\"killed\" in faded white";
    EXPECT_GT(textPixelsIn(img, *fell, 0.3f), 5);
    int names = 0;
    for (const DrawItem& d : list.items())
        if (d.kind == DrawKind::Label && (d.text == killer || d.text == victim) && d.rect.y < 300) {
            EXPECT_FALSE(d.richText);
            EXPECT_GT(textPixelsIn(img, d, 0.3f), 5) << d.text << " in its colour";
            ++names;
        }
    EXPECT_EQ(names, 3) << "killer and victim of the kill, the one who fell";
    // Each plate's name is drawn over its character, where the camera projects the plate's point.
    for (int i : {1, 2}) {
        const GameObject* c = character(i);
        const DrawItem* plate = nullptr;
        for (const DrawItem& d : list.items())
            if (d.kind == DrawKind::Text && d.text == c->name) plate = &d;
        ASSERT_NE(plate, nullptr) << c->name;
        const Transform* copy = copyOf(i);
        ASSERT_NE(copy, nullptr);
        const Vector3 p = cam->WorldToScreenPoint(copy->position() + Vec3::up * NameplateBehaviour::kHeight);
        EXPECT_NEAR(plate->rect.x + plate->rect.width / 2, p.x, 2);
        EXPECT_NEAR(plate->rect.y + plate->rect.height / 2, img.height - p.y, 2);
        EXPECT_GT(textPixelsIn(img, *plate, 0.3f), 10) << c->name << "'s plate";
        // This map was loaded without the login scene's resources: no rank picture, so no empty box.
        const auto* ui =
            plates->plateOf(s->worlds[static_cast<size_t>(i)]->system<NetworkClient>().localActor())
                ->plateUI.get();
        // (The rank image is the plate's first child.)
        EXPECT_FALSE(ui->transform()->children().front()->gameObject()->activeSelf());
    }

    // Put things back for the tests that follow: plates for team-mates only, the feed run out.
    plates->OnlyViewTeammates = true;
    one->transform()->setPosition(before1);
    two->transform()->setPosition(before2);
    ASSERT_TRUE(run([&] { return feed->whoKillWho.empty(); }, 250));
}

TEST(DemoWatcherTest, TabFollowsTheNextBotAndTheFramesRunOut) {
    auto watcher = DemoWatcher::open("", 4, true);
    ASSERT_TRUE(watcher) << watcher.error();
    World a, b, c;
    const std::vector<World*> bots{&a, &b, &c};
    EXPECT_TRUE((*watcher)->frame(bots));
    EXPECT_EQ((*watcher)->followed(), 0u);
    pushKey(SDLK_TAB, true);
    pushKey(SDLK_TAB, false);
    EXPECT_TRUE((*watcher)->frame(bots));
    EXPECT_EQ((*watcher)->followed(), 1u);
    // Another key does nothing; two more tabs wrap round to the first bot.
    pushKey(SDLK_w, true);
    pushKey(SDLK_TAB, true);
    pushKey(SDLK_TAB, false);
    pushKey(SDLK_TAB, true);
    EXPECT_TRUE((*watcher)->frame(bots));
    EXPECT_EQ((*watcher)->followed(), 0u);
    EXPECT_FALSE((*watcher)->frame(bots)) << "four frames were asked for";
    EXPECT_EQ(a.system<Input>().source(), nullptr) << "the watched bot keeps its own input";
}

TEST(WindowInputTest, SdlMouseButtonsAreOurs) {
    EXPECT_EQ(WindowInput::buttonFromSdl(SDL_BUTTON_LEFT), 0);
    EXPECT_EQ(WindowInput::buttonFromSdl(SDL_BUTTON_RIGHT), 1);
    EXPECT_EQ(WindowInput::buttonFromSdl(SDL_BUTTON_MIDDLE), 2);
    EXPECT_EQ(WindowInput::buttonFromSdl(SDL_BUTTON_X1), -1);
}

}  // namespace
}  // namespace sk::app
