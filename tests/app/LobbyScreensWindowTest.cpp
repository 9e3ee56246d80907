// The lobby's settings and loadout screens as a person sees them: the shipped scenes drawn by the
// window client (off-screen, or in an Xvfb window), with the values a real profile stored. The quality
// name, the slider's knob, the slots' frames, icons and lock badges are found in the pixels where the
// display list puts them, clicks change them, and a stored quality level decides how the map is drawn.
// Each frame is also written as a PNG beside the test for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/WindowClient.h"
#include "game/GameComponents.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/StoredKeys.h"
#include "game/lobby/ConnectMenu.h"
#include "game/lobby/SceneNames.h"
#include "game/ui/Settings.h"
#include "game/ui/SettingsPanel.h"
#include "game/weapons/WeaponCatalogue.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GuiService.h"
#include "platform/gui/Slider.h"
#include "platform/gui/Text.h"
#include "platform/render/Camera.h"
#include "platform/render/ImageFile.h"
#include "platform/render/SceneRenderer.h"
#include "platform/store/PlayerPrefs.h"
#include "support/TempDir.h"
#include "support/app/WindowPixels.h"
#include "support/game/ShippedContent.h"
#include "support/gui/GuiDriver.h"

// The window and its GL context (with the software renderer's threads) stay to process exit, where
// LeakSanitizer's scan can crash while those threads run: leak detection is off in this binary.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace sk::app {
namespace {

using test::brightness;

class LobbyScreensWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WindowClient::Options o = test::testWindowOptions();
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
        world = std::make_unique<World>(World::Options{.name = "Lobby", .seed = 5, .content = content});
        world->log().setEchoLevel(LogLevel::Off);
        scope = std::make_unique<World::Scope>(*world);
        gui = std::make_unique<test::GuiDriver>(*world);
        world->system<PlayerPrefs>().openProfile(profile);
        // Drawn by the window; the clicks come from the test's scripted input.
        client->watch(*world);
    }
    void TearDown() override {
        gui.reset();
        scope.reset();
        world.reset();
    }
    // The lobby with one of its screens open, as the lobby's navigation shows it.
    void openLobbyScreen(const std::string& screen) {
        world->scenes().loadScene(SceneNames::Login);
        gui->step();
        world->scenes().loadScene(SceneNames::Main);
        gui->step();
        // Connected, the lobby shows its screens instead of the region choice.
        if (GameObject* regions = world->find("LobbyCanvas/RegionDialog")) regions->SetActive(false);
        if (Transform* lobby = world->find("LobbyCanvas")->transform()->Find("Lobby"))
            lobby->gameObject()->SetActive(true);
        GameObject* panel = world->find("LobbyCanvas")->transform()->Find(screen)->gameObject();
        ASSERT_NE(panel, nullptr);
        panel->SetActive(true);
        gui->step(3);
    }
    PixelImage draw(const std::string& name) {
        client->drawFrame(false);
        PixelImage img = client->capture();
        const auto path = std::filesystem::path(SKIRMISH_TEST_OUTPUT) / (name + ".png");
        EXPECT_TRUE(writePng(path.string(), img).ok()) << path;
        return img;
    }
    // Pixels inside r that stand out from r's own corner (text or a picture on a plain ground).
    static int inked(const PixelImage& img, const Rect& r, float contrast) {
        const Color ground = img.pixel(static_cast<int>(r.x) + 1, static_cast<int>(r.y) + 1);
        int n = 0;
        for (int y = static_cast<int>(r.y) + 2; y < static_cast<int>(r.yMax()) - 2; ++y)
            for (int x = static_cast<int>(r.x) + 2; x < static_cast<int>(r.xMax()) - 2; ++x)
                n += std::abs(brightness(img.pixel(x, y)) - brightness(ground)) > contrast;
        return n;
    }
    Rect rectOf(const std::string& path) {
        GameObject* o = world->find(path);
        EXPECT_NE(o, nullptr) << path;
        const Widget* w = o ? o->GetComponent<Widget>() : nullptr;
        return w ? w->screenRect() : Rect{};
    }

    static inline std::unique_ptr<WindowClient> client;
    static inline std::shared_ptr<Content> content;
    test::TempDir profileDir{"skirmish-lobby-window"};
    test::TempDir deviceDir{"skirmish-lobby-window-device"};
    ProfileLocation profile{profileDir.path(), deviceDir / "device.key"};
    std::unique_ptr<World> world;
    std::unique_ptr<World::Scope> scope;
    std::unique_ptr<test::GuiDriver> gui;
};

TEST_F(LobbyScreensWindowTest, TheSettingsScreenShowsTheStoredValuesAndItsButtonsChangeThem) {
    world->system<PlayerPrefs>().setFloat(StoredKeys::Sensitivity, 4.5f);
    world->system<PlayerPrefs>().setInt(StoredKeys::Quality, 1);
    openLobbyScreen("Settings");
    const PixelImage img = draw("settings_screen");
    ASSERT_EQ(img.width, 1280);
    SettingsPanel* panel = SettingsPanel::instance.in(*world).get();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->QualityLevel->text, "Fast");
    const Rect quality = panel->QualityLevel->screenRect();
    EXPECT_GT(inked(img, quality, 0.3f), 30) << "\"Fast\" is drawn";
    EXPECT_GT(inked(img, rectOf("LobbyCanvas/Settings/Title"), 0.3f), 30) << "the title";
    EXPECT_GT(inked(img, rectOf("LobbyCanvas/Settings/SensitivityValue"), 0.3f), 20) << "\"4.5\"";
    // The slider's knob stands at 4.5 of 0.1..10, not at its authored 1.5.
    const Rect track = panel->Sensitivity->screenRect();
    auto knobAt = [&](const PixelImage& frame, float value) {
        const float t = (value - 0.1f) / 9.9f;
        const float knob = std::min(track.height, 16.0f);
        const int x = static_cast<int>(track.x + (track.width - knob) * t + knob / 2);
        return brightness(frame.pixel(x, static_cast<int>(track.center().y)));
    };
    EXPECT_GT(knobAt(img, 4.5f), 0.4f);
    EXPECT_LT(knobAt(img, 1.5f), 0.2f) << "the dark track";

    ASSERT_TRUE(gui->click(">"));
    gui->step();
    const PixelImage after = draw("settings_screen_next_quality");
    EXPECT_EQ(panel->QualityLevel->text, "Simple");
    EXPECT_EQ(world->system<Display>().qualityLevel(), 2);
    EXPECT_EQ(world->system<PlayerPrefs>().getInt(StoredKeys::Quality), 2);
    int changed = 0;
    for (int y = static_cast<int>(quality.y); y < static_cast<int>(quality.yMax()); ++y)
        for (int x = static_cast<int>(quality.x); x < static_cast<int>(quality.xMax()); ++x)
            changed += img.pixel(x, y) != after.pixel(x, y);
    EXPECT_GT(changed, 30) << "the new name is drawn in place of the old";
}

TEST_F(LobbyScreensWindowTest, TheLoadoutScreenShowsChosenFreeAndLockedSlotsAndAClickTakesAWeapon) {
    openLobbyScreen("Loadout");
    Authentication::MyAccount.in(*world).level = 3;
    auto all = WeaponCatalogue::load(*content);
    ASSERT_TRUE(all.ok());
    ConnectMenu::instance.in(*world)->SetLoadout({(*all)[0], (*all)[4]});  // M4 and the shotgun
    gui->step(2);
    const PixelImage img = draw("loadout_screen");
    // The frame of a slot: green when carried, grey when free, dark red when locked.
    auto frame = [&](const PixelImage& frameImg, int id) {
        const Rect r = rectOf("LobbyCanvas/Loadout/Slot" + std::to_string(id));
        return frameImg.pixel(static_cast<int>(r.x + r.width / 2), static_cast<int>(r.y) + 1);
    };
    auto isGreen = [](Color c) { return c.g > 0.6f && c.g > c.r + 0.2f; };
    auto isRed = [](Color c) { return c.r > c.g + 0.15f && c.r > c.b + 0.15f; };
    auto isGrey = [](Color c) { return std::abs(c.r - c.g) < 0.06f && c.r > 0.3f && c.r < 0.5f; };
    EXPECT_TRUE(isGreen(frame(img, 0))) << "M4, carried";
    EXPECT_TRUE(isGreen(frame(img, 4))) << "Shotgun, carried";
    EXPECT_TRUE(isGrey(frame(img, 1))) << "MP5, free at rank 3";
    EXPECT_TRUE(isRed(frame(img, 2))) << "Sniper, rank 5";
    EXPECT_TRUE(isRed(frame(img, 5))) << "Grenade launcher, rank 8";
    // The lock badge (yellow) on the locked slots only, and every weapon's icon and name.
    auto yellowIn = [&](const Rect& r) {
        int n = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.yMax()); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.xMax()); ++x) {
                const Color c = img.pixel(x, y);
                n += c.r > 0.8f && c.g > 0.65f && c.b < 0.4f;
            }
        return n;
    };
    for (int id = 0; id < 7; ++id) {
        SCOPED_TRACE(id);
        const std::string slot = "LobbyCanvas/Loadout/Slot" + std::to_string(id);
        const bool locked = id == 2 || id == 5;
        EXPECT_EQ(yellowIn(rectOf(slot)) > 20, locked);
        EXPECT_GT(inked(img, rectOf(slot + "/Icon"), 0.4f), 60) << "the icon";
        EXPECT_GT(inked(img, rectOf(slot + "/Name"), 0.3f), 15) << "the name";
    }
    // A click on the knife's slot takes it; the frame turns green.
    gui->clickAt(rectOf("LobbyCanvas/Loadout/Slot6").center());
    gui->step();
    const PixelImage after = draw("loadout_screen_knife_taken");
    EXPECT_TRUE(isGreen(frame(after, 6)));
    ASSERT_EQ(ConnectMenu::instance.in(*world)->Loadout.size(), 3u);
    EXPECT_EQ(ConnectMenu::instance.in(*world)->Loadout[2].Name, "Knife");
}

TEST_F(LobbyScreensWindowTest, TheStoredQualityLevelDecidesHowTheMapIsDrawn) {
    // A wall 40 units away in the Warehouse: fog pulls it towards the sky from "Simple" up.
    auto wallAt = [&](int storedLevel) {
        world->system<PlayerPrefs>().setInt(StoredKeys::Quality, storedLevel);
        world->scenes().loadScene("Warehouse");
        gui->step();
        // Outside a room the match screen stands over the view; the test looks at the map behind it.
        if (GameObject* screen = world->find("MatchScreen")) screen->SetActive(false);
        Settings::of(*world)->OnStart();  // what every scene load does through the connection manager
        GameObject* o = world->createObject("TestCamera");
        o->tag = "MainCamera";
        Camera* cam = o->AddComponent<Camera>();
        cam->transform()->setPosition({0, 1.7f, -10});
        gui->step();
        const PixelImage img = draw("warehouse_quality_" + std::to_string(storedLevel));
        const Vector3 p = cam->WorldToScreenPoint({-12, 2.5f, 30});
        return img.pixel(static_cast<int>(p.x), img.height - 1 - static_cast<int>(p.y));
    };
    const Color lowest = wallAt(0), good = wallAt(3);
    EXPECT_EQ(world->system<Display>().qualityLevel(), 3);
    const Vector3 sky = Vector3(SceneStyle{}.sky);
    EXPECT_GT(glm::length(Vector3(lowest) - sky), glm::length(Vector3(good) - sky) + 0.03f)
        << "a stored 0 is the lowest level (no fog), not the default";
}

}  // namespace
}  // namespace sk::app
