// The shipped screens in windows of other sizes than the 1280x720 they are laid out for: the lobby's
// tab bar and header and the match screen's header land where the canvas's scale puts them, a click
// on a scaled tab opens its screen, and the window client draws them there (frames written beside the
// test as PNGs for a look).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/WindowClient.h"
#include "game/lobby/SceneNames.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GuiService.h"
#include "platform/gui/Text.h"
#include "platform/render/ImageFile.h"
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

constexpr const char* kNav = "LobbyCanvas/Lobby/Nav/";
constexpr const char* kHeader = "MatchScreen/TimeAndScoresTDM";

std::shared_ptr<Content> shipped() {
    static std::shared_ptr<Content> c = [] {
        auto content = std::make_shared<Content>();
        test::loadShippedContent(*content);
        return content;
    }();
    return c;
}

// A world showing the lobby's tabs and the match screen's header in a window of the given size.
struct Screens {
    std::unique_ptr<World> world;
    std::unique_ptr<World::Scope> scope;
    std::unique_ptr<test::GuiDriver> gui;

    Screens(int width, int height) {
        world = std::make_unique<World>(World::Options{.name = "Fit", .seed = 3, .content = shipped()});
        world->log().setEchoLevel(LogLevel::Off);
        scope = std::make_unique<World::Scope>(*world);
        gui = std::make_unique<test::GuiDriver>(*world);
        world->system<Display>().setResolution(width, height, false);
        world->scenes().loadScene(SceneNames::Login);
        gui->step();
        world->scenes().loadScene(SceneNames::Main);
        gui->step();
        // Connected, the lobby shows its screens instead of the region choice.
        if (GameObject* regions = world->find("LobbyCanvas/RegionDialog")) regions->SetActive(false);
        world->find("LobbyCanvas")->transform()->Find("Lobby")->gameObject()->SetActive(true);
        GameObject* match = world->instantiate("MatchScreen");
        match->name = "MatchScreen";
        gui->step(3);
        // The play view of a team match: its header alone (a lobby has no match to pick the screen).
        Transform* screen = match->transform();
        for (const char* other : {"TimeAndScoresDM", "Menu", "Scores", "ScoresDM", "Settings", "WinScreen"})
            if (Transform* t = screen->Find(other)) t->gameObject()->SetActive(false);
        screen->Find("TimeAndScoresTDM")->gameObject()->SetActive(true);
        gui->step();
    }
    ~Screens() {
        gui.reset();
        scope.reset();
        world.reset();
    }
    // Inactive objects too, by their path from the top.
    GameObject* object(const std::string& path) const {
        const size_t cut = path.find('/');
        GameObject* top = world->find(path.substr(0, cut));
        if (!top || cut == std::string::npos) return top;
        Transform* t = top->transform()->Find(path.substr(cut + 1));
        return t ? t->gameObject() : nullptr;
    }
    Rect rectOf(const std::string& path) const {
        GameObject* o = object(path);
        EXPECT_NE(o, nullptr) << path;
        const Widget* w = o ? o->GetComponent<Widget>() : nullptr;
        return w ? w->screenRect() : Rect{};
    }
};

::testing::AssertionResult sameRect(const Rect& got, const Rect& want) {
    if (std::abs(got.x - want.x) < 0.01f && std::abs(got.y - want.y) < 0.01f &&
        std::abs(got.width - want.width) < 0.01f && std::abs(got.height - want.height) < 0.01f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.x << ", " << got.y << ", " << got.width << ", " << got.height << "), want ("
           << want.x << ", " << want.y << ", " << want.width << ", " << want.height << ")";
}

struct SizeCase {
    int width, height;
    Rect findTab, createTab, lobbyHeader, matchHeader, clock;
};
// 1280x720 is the layout itself; the others scale it by min(w / 1280, h / 720) and centre it, except
// the match header, which keeps to the top of the window.
const SizeCase kSizes[] = {
    {800,
     600,
     {6.25f, 137.5f, 125, 32.5f},
     {6.25f, 176.25f, 125, 32.5f},
     {0, 75, 800, 56.25f},
     {275, 22.5f, 250, 27.5f},
     {362.5f, 22.5f, 75, 27.5f}},
    {960,
     540,
     {7.5f, 75, 150, 39},
     {7.5f, 121.5f, 150, 39},
     {0, 0, 960, 67.5f},
     {330, 27, 300, 33},
     {435, 27, 90, 33}},
    {1280,
     720,
     {10, 100, 200, 52},
     {10, 162, 200, 52},
     {0, 0, 1280, 90},
     {440, 36, 400, 44},
     {580, 36, 120, 44}},
    {1920,
     1080,
     {15, 150, 300, 78},
     {15, 243, 300, 78},
     {0, 0, 1920, 135},
     {660, 54, 600, 66},
     {870, 54, 180, 66}},
};

TEST(CanvasFit, ShippedScreensScaleToTheWindowAndTheirTabsTakeClicksWhereTheyAreDrawn) {
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(str(c.width, "x", c.height));
        Screens s(c.width, c.height);
        EXPECT_TRUE(sameRect(s.rectOf(str(kNav, "FindTab")), c.findTab));
        EXPECT_TRUE(sameRect(s.rectOf(str(kNav, "CreateTab")), c.createTab));
        EXPECT_TRUE(sameRect(s.rectOf("LobbyCanvas/Lobby/Header"), c.lobbyHeader));
        EXPECT_TRUE(sameRect(s.rectOf(kHeader), c.matchHeader));
        EXPECT_TRUE(sameRect(s.rectOf(str(kHeader, "/Time")), c.clock));
        // The header stays clear of the kill feed, which takes the right 1/3.5 of the window from 85
        // pixels down.
        EXPECT_LT(c.matchHeader.xMax(), c.width - c.width / 3.5f);

        // A click near the lower corner of the drawn tab opens its screen.
        GameObject* create = s.object("LobbyCanvas/Lobby/Screens/Create");
        ASSERT_NE(create, nullptr);
        ASSERT_FALSE(create->activeSelf());
        s.gui->clickAt({c.createTab.x + 3, c.createTab.yMax() - 3});
        s.gui->step();
        EXPECT_TRUE(create->activeSelf());
    }
}

// Pixels inside r that stand out from r's own corner (text on a plain ground).
int inked(const PixelImage& img, const Rect& r, float contrast) {
    const Color ground = img.pixel(static_cast<int>(r.x) + 1, static_cast<int>(r.y) + 1);
    int n = 0;
    for (int y = static_cast<int>(r.y) + 2; y < std::min(img.height, static_cast<int>(r.yMax()) - 2); ++y)
        for (int x = static_cast<int>(r.x) + 2; x < std::min(img.width, static_cast<int>(r.xMax()) - 2); ++x)
            n += std::abs(brightness(img.pixel(x, y)) - brightness(ground)) > contrast;
    return n;
}

bool near(const Color& a, const Color& b, float tolerance) {
    return std::abs(a.r - b.r) < tolerance && std::abs(a.g - b.g) < tolerance &&
           std::abs(a.b - b.b) < tolerance;
}

TEST(CanvasFitWindow, TheLobbyAndTheMatchHeaderAreDrawnScaledToTheWindow) {
    for (const auto& [width, height] : {std::pair{1920, 1080}, {960, 540}}) {
        const std::string size = str(width, "x", height);
        SCOPED_TRACE(size);
        WindowClient::Options o;
        const char* real = std::getenv("SKIRMISH_TEST_WINDOW");
        o.window.offscreen = !(real && std::string(real) == "x11");
        o.window.width = width;
        o.window.height = height;
        o.sound = false;
        auto opened = WindowClient::open(o);
        ASSERT_TRUE(opened) << opened.error();
        std::unique_ptr<WindowClient> client = std::move(*opened);
        Screens s(width, height);
        client->watch(*s.world);
        client->drawFrame(false);
        const PixelImage img = client->capture();
        const auto path = std::filesystem::path(SKIRMISH_TEST_OUTPUT) / str("canvas_fit_", size, ".png");
        EXPECT_TRUE(writePng(path.string(), img).ok()) << path;
        ASSERT_EQ(img.width, width);
        ASSERT_EQ(img.height, height);

        // The tab labels' text is in the scaled tabs, in letters as tall as the tabs are scaled.
        const float scale = width / 1280.f;
        for (const char* tab : {"FindTab", "CreateTab", "SettingsTab"}) {
            SCOPED_TRACE(tab);
            const Rect r = s.rectOf(str(kNav, tab));
            EXPECT_GT(inked(img, r, 0.25f), 60 * scale * scale) << r.x << "," << r.y;
        }
        // The lobby's header bar reaches the right edge of the window.
        const Color bar = img.pixel(width - 4, static_cast<int>(12 * scale));
        const Color barLeft = img.pixel(4, static_cast<int>(12 * scale));
        EXPECT_TRUE(near(bar, barLeft, 0.02f));
        // The match header is drawn centred at the top, its clock and team scores inside it.
        const Rect header = s.rectOf(kHeader);
        EXPECT_NEAR(header.center().x, width / 2.f, 0.5f);
        for (const char* part : {"/Time", "/TeamAScore", "/TeamBScore"}) {
            SCOPED_TRACE(part);
            const auto* text = s.object(str(kHeader, part))->GetComponent<Text>();
            ASSERT_FALSE(text->text.empty());
            EXPECT_GT(inked(img, text->screenRect(), 0.25f), 20 * scale * scale)
                << text->text << " in " << text->screenRect().x << "," << text->screenRect().y;
        }
        client.release();  // the window and its GL context stay to process exit (see Window)
    }
}

}  // namespace
}  // namespace sk::app
