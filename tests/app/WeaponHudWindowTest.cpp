// The weapon HUD as a person sees it: the shipped character in the Warehouse, drawn by the window
// client off-screen. The crosshair, the ammunition box and the weapon bar are found in the pixels
// where the display list puts them, and an aimed sniper rifle covers the view with its scope and
// narrows the field of view. Each frame is also written as a PNG beside the test for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/WindowClient.h"
#include "game/GameComponents.h"
#include "game/weapons/AmmoDisplay.h"
#include "game/weapons/SniperScope.h"
#include "game/weapons/WeaponCatalogue.h"
#include "game/weapons/WeaponCrosshair.h"
#include "game/weapons/WeaponManager.h"
#include "game/weapons/WeaponScript.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Renderer.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GuiService.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/render/Camera.h"
#include "platform/render/ImageFile.h"
#include "support/app/WindowPixels.h"
#include "support/game/ShippedContent.h"

// These tests keep a window and its GL context (with the software renderer's threads) to process exit.
// LeakSanitizer's scan at exit can crash while those threads run, so this binary leaves leak detection
// off under the sanitizers; the rest of the suite keeps it.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace sk::app {
namespace {

using test::brightness;

class WeaponHudWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WindowClient::Options o;
        o.window.offscreen = true;
        o.sound = false;
        auto c = WindowClient::open(o);
        ASSERT_TRUE(c) << c.error();
        client = std::move(*c);
        content = std::make_shared<Content>();
        test::loadShippedContent(*content);
    }
    static void TearDownTestSuite() {
        client.release();  // the window and its GL context stay to process exit (see Window)
        content.reset();
    }

    void SetUp() override {
        world = std::make_unique<World>(World::Options{.name = "Hud", .seed = 3, .content = content});
        scope = std::make_unique<World::Scope>(*world);
        ASSERT_TRUE(WeaponCatalogue::setLoadout(*world, {"M4", "Sniper"}).ok());
        ASSERT_TRUE(world->system<SceneManager>().loadScene("Warehouse"));
        world->step(0.02f);
        // Outside a room the match screen stands over the view; these tests look at the HUD behind it.
        if (GameObject* screen = world->find("MatchScreen")) screen->SetActive(false);
        world->createObject("Playing")->tag = "EnableHelper";
        character = world->instantiate("playerPrefab", {0, 0.05f, -10});
        client->attach(*world);
        for (int i = 0; i < 40; ++i)
            world->step(0.02f);
    }
    void TearDown() override {
        client->detach(*world);
        scope.reset();
        world.reset();
    }
    PixelImage draw(const std::string& name) {
        client->drawFrame(false);
        PixelImage img = client->capture();
        const auto path = std::filesystem::path(SKIRMISH_TEST_OUTPUT) / (name + ".png");
        EXPECT_TRUE(writePng(path.string(), img).ok()) << path;
        return img;
    }
    WeaponScript* selected() const {
        return character->GetComponentInChildren<WeaponManager>(true)->SelectedWeapon.get();
    }

    static inline std::unique_ptr<WindowClient> client;
    static inline std::shared_ptr<Content> content;
    std::unique_ptr<World> world;
    std::unique_ptr<World::Scope> scope;
    GameObject* character = nullptr;
};

TEST_F(WeaponHudWindowTest, CrosshairAmmunitionBoxAndWeaponBarAreSeenWhereTheyAreDrawn) {
    const PixelImage img = draw("weapon_hud");
    ASSERT_EQ(img.width, 1280);
    ASSERT_EQ(img.height, 720);
    WeaponCrosshair* cross = character->GetComponent<WeaponCrosshair>();
    const WeaponCrosshair::Bars b = cross->bars(1280, 720);
    // The middle of each bar is the crosshair's white; the centre of the gap is the scene.
    for (int i = 0; i < 4; ++i) {
        const int x = static_cast<int>(b.x[i] + b.w[i] / 2), y = static_cast<int>(b.y[i] + b.h[i] / 2);
        EXPECT_GT(brightness(img.pixel(x, y)), 0.85f) << "bar " << i << " at " << x << "," << y;
    }
    EXPECT_LT(brightness(img.pixel(640, 360)), 0.85f) << "the gap is open";
    // The ammunition box and the bar: text drawn inside their rectangles (some pixels differ from
    // the box's own fill).
    auto inked = [&](const Rect& r, float contrast) {
        const Color fill = img.pixel(static_cast<int>(r.x) + 2, static_cast<int>(r.y) + 2);
        int n = 0;
        for (int y = static_cast<int>(r.y) + 3; y < static_cast<int>(r.yMax()) - 3; ++y)
            for (int x = static_cast<int>(r.x) + 3; x < static_cast<int>(r.xMax()) - 3; ++x)
                n += std::abs(brightness(img.pixel(x, y)) - brightness(fill)) > contrast;
        return n;
    };
    EXPECT_GT(inked(AmmoDisplay::ammoBox(1280, 720), 0.3f), 20) << "\"30 | 90\"";
    EXPECT_GT(inked(AmmoDisplay::barBox(1280, 2, 0), 0.3f), 10) << "\"M4\"";
    EXPECT_GT(inked(AmmoDisplay::barBox(1280, 2, 1), 0.08f), 10) << "\"Sniper\", faded";
}

TEST_F(WeaponHudWindowTest, AnAimedSniperCoversTheViewWithItsScopeAndZooms) {
    WeaponManager* m = character->GetComponentInChildren<WeaponManager>(true);
    m->SwitchWeapons(m->allWeapons[0]->gameObject(), m->allWeapons[1]->gameObject());
    m->index = 1;
    for (int i = 0; i < 60 && !(selected() && selected()->weaponName == "Sniper" && selected()->started());
         ++i)
        world->step(0.02f);
    ASSERT_EQ(selected()->weaponName, "Sniper");
    const PixelImage before = draw("sniper_unscoped");
    selected()->aimed = true;
    for (int i = 0; i < 40; ++i)
        world->step(0.02f);
    EXPECT_NEAR(Camera::main(*world)->fieldOfView, 20, 0.5f) << "the view the window draws zooms";
    const PixelImage img = draw("sniper_scope");
    // Outside the lens it is black; inside, away from the cross lines, the scene shows through.
    EXPECT_LT(brightness(img.pixel(20, 200)), 0.02f);
    EXPECT_LT(brightness(img.pixel(1260, 400)), 0.02f);
    EXPECT_GT(brightness(before.pixel(20, 200)), 0.05f) << "the side was the scene before";
    EXPECT_GT(brightness(img.pixel(640 + 150, 360 + 100)), 0.05f);
    EXPECT_LT(brightness(img.pixel(640, 360 + 150)), 0.25f) << "the vertical cross line";
    // The ammunition box stays readable on top of the scope's black.
    const Rect box = AmmoDisplay::ammoBox(1280, 720);
    EXPECT_GT(brightness(img.pixel(static_cast<int>(box.x) + 2, static_cast<int>(box.y) + 2)), 0.05f);
    // No crosshair bars while scoped: right of the centre is the scene, not the bars' white.
    const WeaponCrosshair::Bars b = character->GetComponent<WeaponCrosshair>()->bars(1280, 720);
    EXPECT_LT(brightness(img.pixel(static_cast<int>(b.x[1] + 7), static_cast<int>(b.y[1]))), 0.85f);
}

TEST_F(WeaponHudWindowTest, TheHeldWeaponStaysInFrontOfAWallTheCameraStandsAgainst) {
    // Walk into the north wall (its face is at z = 30) until the capsule stops against it.
    character->transform()->setPosition({0, 0.05f, 28});
    world->system<Input>().scripted().setAxis("Vertical", 1);
    world->system<Input>().scripted().press("w");
    for (int i = 0; i < 100; ++i)
        world->step(0.02f);
    world->system<Input>().scripted().setAxis("Vertical", 0);
    world->system<Input>().scripted().release("w");
    for (int i = 0; i < 20; ++i)
        world->step(0.02f);
    const Camera* cam = Camera::main(*world);
    ASSERT_NE(cam, nullptr);
    const float wallAhead = 30 - cam->transform()->position().z;
    ASSERT_LT(wallAhead, 0.5f) << "the camera stands at the wall";
    const Transform* model = selected()->transform()->Find("Model");
    ASSERT_NE(model, nullptr);
    // The front part of the model is further ahead than the wall: drawn with the world, the wall would
    // hide it.
    const Vector3 middle = model->TransformPoint({0, 0, 0.35f});
    ASSERT_GT(middle.z - cam->transform()->position().z, wallAhead);
    const PixelImage img = draw("weapon_at_wall");
    const Vector3 p = cam->WorldToScreenPoint(middle);
    const Color seen = img.pixel(static_cast<int>(p.x), img.height - 1 - static_cast<int>(p.y));
    const Color gun = model->gameObject()->GetComponent<Renderer>()->color;
    // The wall fills the rest of the view; the character's own body is nowhere in it.
    const Color wall = img.pixel(640, 200);
    const float toGun = glm::length(Vector3(seen) - Vector3(gun)),
                toWall = glm::length(Vector3(seen) - Vector3(wall));
    EXPECT_LT(toGun, toWall) << "the weapon's colour, not the wall's, at " << p.x << "," << p.y;
    EXPECT_GT(brightness(wall), brightness(seen) + 0.2f);
    size_t held = 0;
    for (int i = 0; i < kMeshCount; ++i)
        held += client->lastScene().heldOpaque[i].size();
    EXPECT_GT(held, 0u);
    for (int i = 0; i < kMeshCount; ++i)
        for (const ShapeInstance& sh : client->lastScene().opaque[i])
            EXPECT_GT(Vec3::Distance(Vector3(sh.model[3]),
                                     character->transform()->position() + Vector3(0, 1.75f, 0)),
                      0.3f)
                << "the own head is not drawn";
}

}  // namespace
}  // namespace sk::app
