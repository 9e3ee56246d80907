// The match screen as a person sees it in the window client: three clients in a Warehouse match on an
// embedded relay, the first drawn off-screen. Tab (an SDL key event) opens the scoreboard with a row per
// player, Tab again closes it, and the end of the round shows the result screen with its line. Each
// frame is written as a PNG beside the test for a look; the checks read its pixels where the display
// list puts the texts.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/MatchSeat.h"
#include "app/WindowClient.h"
#include "game/GameComponents.h"
#include "game/match/IngameInterface.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/match/ScoreBoard.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GuiService.h"
#include "platform/net/LocalNetwork.h"
#include "platform/net/NetworkClient.h"
#include "platform/render/ImageFile.h"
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

using test::brightness;

using test::kDt;

// Pixels inside a rectangle brighter in some channel than the colour at its top-left corner (its
// background): the glyphs of light or coloured text on a dark panel.
int inkIn(const PixelImage& img, const Rect& r) {
    const int x0 = std::max(0, static_cast<int>(r.x)), y0 = std::max(0, static_cast<int>(r.y));
    const int x1 = std::min(img.width, static_cast<int>(r.xMax())),
              y1 = std::min(img.height, static_cast<int>(r.yMax()));
    if (x1 <= x0 || y1 <= y0) return 0;
    const Color ground = img.pixel(x0, y0);
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Color c = img.pixel(x, y);
            n += std::max({c.r - ground.r, c.g - ground.g, c.b - ground.b}) > 0.3f;
        }
    return n;
}

void pushKey(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

class MatchScreenWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s = new Shared();
        WindowClient::Options o;
        o.window.offscreen = true;
        o.sound = false;
        auto c = WindowClient::open(o);
        ASSERT_TRUE(c) << c.error();
        s->client = std::move(*c);
        s->content = std::make_shared<Content>();
        registerGameComponents(s->content->registry());
        ASSERT_TRUE(s->content->loadDirectory(Content::defaultDirectory()));
        s->content->addScene("Main", [](GameObject&) {});
        s->relayLog.setEchoLevel(LogLevel::Error);
        s->relay = std::make_unique<RelayHost>(s->network.server(), RelayConfig{}, s->relayLog);
        const char* names[] = {"Ann", "Bo", "Cy"};
        for (int i = 0; i < 3; ++i) {
            auto w = std::make_unique<World>(
                World::Options{.name = str("Client", i), .seed = 11u + i, .content = s->content});
            w->log().setEchoLevel(LogLevel::Error);
            w->system<NetworkClient>().setConnector(s->network.connector());
            w->system<NetworkClient>().setNickName(names[i]);
            s->seats.push_back(
                std::make_unique<MatchSeat>(*w, SeatSettings{.minutes = 1, .listWait = i == 0 ? 0.0 : 5.0}));
            s->worlds.push_back(std::move(w));
        }
        s->client->attach(*s->worlds[0]);
        s->seats[0]->start();
        for (int i = 1; i < 3; ++i) {
            ASSERT_TRUE(run(
                [&] { return s->seats[static_cast<size_t>(i - 1)]->stage() == MatchSeat::Stage::Playing; }));
            s->seats[static_cast<size_t>(i)]->start();
        }
        ASSERT_TRUE(run([&] { return s->seats[2]->stage() == MatchSeat::Stage::Playing; }));
        // Everyone's team and "Ping" have been published and have arrived at the viewer.
        ASSERT_TRUE(run([] {
            const auto players = viewer().system<NetworkClient>().playerList();
            for (const NetPlayer& p : players) {
                std::string team;
                if (!p.customProperties.count(MatchKeys::Ping) || !p.get(MatchKeys::TeamName, team) ||
                    team == "Spectators")
                    return false;
            }
            return players.size() == 3;
        }));
    }
    static void TearDownTestSuite() {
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
    static IngameInterface& screen() { return *IngameInterface::instance.in(viewer()).get(); }
    // One press of Tab as the window delivers it.
    static void tab() {
        pushKey(SDLK_TAB, true);
        s->client->pollEvents();
        step();
        pushKey(SDLK_TAB, false);
        s->client->pollEvents();
        step();
    }
    static PixelImage draw(const std::string& name) {
        s->client->drawFrame(false);
        PixelImage img = s->client->capture();
        const auto path = std::filesystem::path(SKIRMISH_TEST_OUTPUT) / (name + ".png");
        EXPECT_TRUE(writePng(path.string(), img).ok()) << path;
        return img;
    }
    static const DrawItem* drawn(const std::string& text) {
        return viewer().system<Gui>().displayList().find(text, DrawKind::Text);
    }

    struct Shared {
        std::unique_ptr<WindowClient> client;
        std::shared_ptr<Content> content;
        LocalNetwork network{3};
        Log relayLog{"relay"};
        std::unique_ptr<RelayHost> relay;
        std::vector<std::unique_ptr<World>> worlds;
        std::vector<std::unique_ptr<MatchSeat>> seats;
    };
    static inline Shared* s = nullptr;
};

TEST_F(MatchScreenWindowTest, TabShowsTheScoreboardWithARowPerPlayerAndTabAgainHidesIt) {
    ASSERT_EQ(screen().curScreen, IngameInterface::kPlay);
    const PixelImage play = draw("match_play_view");
    // The play view's header: the clock between the two team scores.
    const DrawItem* clock = drawn(RoomMultiplayerMenu::instance.in(viewer())->teamClockText);
    ASSERT_NE(clock, nullptr);
    EXPECT_GT(inkIn(play, clock->rect), 20) << "the clock";

    tab();
    ASSERT_EQ(screen().curScreen, IngameInterface::kScoreboard);
    const PixelImage board = draw("match_scoreboard");
    const ScoreBoard& sb = *screen().ScoreBoard;
    EXPECT_EQ(sb.rows(0).size() + sb.rows(1).size(), 3u);
    for (const std::string& header : {sb.TeamAName->text, sb.TeamBName->text}) {
        SCOPED_TRACE(header);
        const DrawItem* d = drawn(header);
        ASSERT_NE(d, nullptr);
        EXPECT_GT(inkIn(board, d->rect), 30);
    }
    EXPECT_EQ(sb.TeamAName->text, "Soldier: 2");
    EXPECT_EQ(sb.TeamBName->text, "Zombie: 1");
    // Each player's name on his row, with his ping; the name was not there in the play view.
    for (const char* name : {"Ann", "Bo", "Cy"}) {
        SCOPED_TRACE(name);
        const DrawItem* d = drawn(name);
        ASSERT_NE(d, nullptr);
        EXPECT_GT(inkIn(board, d->rect), 20);
        EXPECT_LT(inkIn(play, d->rect), inkIn(board, d->rect) / 2);
    }
    int pings = 0;
    for (const DrawItem& d : viewer().system<Gui>().displayList().items())
        if (d.kind == DrawKind::Text && d.text.size() > 2 && d.text.ends_with("ms")) {
            ++pings;
            EXPECT_GT(inkIn(board, d.rect), 10) << d.text;
        }
    EXPECT_EQ(pings, 3) << "one ping per row";

    tab();
    EXPECT_EQ(screen().curScreen, IngameInterface::kPlay);
    draw("match_scoreboard_closed");
    EXPECT_EQ(drawn("Bo"), nullptr) << "the board is gone";
    EXPECT_FALSE(RoomMultiplayerMenu::instance.in(viewer())->isPaused);
}

// The match's settings screen is the shared settings panel, filled with the player's settings, with
// the way back to the menu.
TEST_F(MatchScreenWindowTest, TheSettingsScreenShowsTheQualityTheSensitivityAndTheWayBack) {
    {
        World::Scope scope(viewer());
        screen().SetScreen(IngameInterface::kSettings);
    }
    step();
    const PixelImage img = draw("match_settings");
    const Display& display = viewer().system<Display>();
    const std::string quality = display.qualityNames()[static_cast<size_t>(display.qualityLevel())];
    EXPECT_EQ(screen().QualityLevel->text, quality);
    for (const std::string& text : {quality, std::string("Look sensitivity"), std::string("Back")}) {
        SCOPED_TRACE(text);
        const DrawItem* d = drawn(text);
        ASSERT_NE(d, nullptr);
        EXPECT_GT(inkIn(img, d->rect), 20);
    }
    {
        World::Scope scope(viewer());
        screen().SetScreen(IngameInterface::kPlay);
    }
    step();
}

TEST_F(MatchScreenWindowTest, TheRoundEndShowsTheResultScreenWithItsLine) {
    RoomMultiplayerMenu& menu = *RoomMultiplayerMenu::instance.in(viewer()).get();
    const PixelImage before = draw("match_before_result");
    // The master (the viewer, who made the room) moves the round's clock to a few seconds before its end.
    NetworkClient& net = viewer().system<NetworkClient>();
    ASSERT_TRUE(net.isMasterClient());
    net.SetRoomProperties({{MatchKeys::RefTime, static_cast<float>(net.time() - 57)}});
    ASSERT_TRUE(run([&] { return menu.roundEnded && !menu.winText.empty(); }, 600));
    EXPECT_EQ(screen().curScreen, IngameInterface::kResult);
    const PixelImage result = draw("match_result");
    const DrawItem* line = drawn(menu.winText);
    ASSERT_NE(line, nullptr) << menu.winText;
    EXPECT_EQ(screen().WinText->text, menu.winText);
    EXPECT_GT(inkIn(result, line->rect), 50);
    EXPECT_TRUE(menu.winText == "Draw!") << "nobody scored: " << menu.winText;
    // The team block's totals, and the panel dims the match behind it.
    const DrawItem* total = drawn("Total team Kills: 0");
    ASSERT_NE(total, nullptr);
    EXPECT_GT(inkIn(result, total->rect), 20);
    const Color behind = before.pixel(100, 650), dimmed = result.pixel(100, 650);
    EXPECT_LT(brightness(dimmed), brightness(behind) * 0.7f);
}

}  // namespace
}  // namespace sk::app
