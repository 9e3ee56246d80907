// The lobby as a person sees it: the shipped "Main" scene reached through the login scene and a region
// on an embedded relay, drawn by the window client off-screen, with two matches other clients made. The
// rows of the match list, the tab bar and the player panel are found in the pixels where the display
// list puts them. The frame is also written as a PNG beside the test for a look.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/WindowClient.h"
#include "game/GameComponents.h"
#include "game/accounts/AccountUtility.h"
#include "game/lobby/ConnectMenu.h"
#include "game/lobby/LobbyInterface.h"
#include "game/lobby/MatchSpot.h"
#include "game/lobby/SceneNames.h"
#include "game/match/MatchKeys.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/GuiService.h"
#include "platform/gui/Widget.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/net/LocalNetwork.h"
#include "platform/net/NetworkClient.h"
#include "platform/render/ImageFile.h"
#include "services/relay/RelayHost.h"
#include "support/WorldStepper.h"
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

using test::textPixelsIn;

using test::kDt;

TEST(LobbyWindow, TheMatchListShowsEachRoomOnItsRowWithTheTabsAndThePlayerPanel) {
    WindowClient::Options o;
    o.window.offscreen = true;
    o.sound = false;
    auto c = WindowClient::open(o);
    ASSERT_TRUE(c) << c.error();
    std::unique_ptr<WindowClient> client = std::move(*c);

    auto content = std::make_shared<Content>();
    test::loadShippedContent(*content);
    LocalNetwork network{5};
    Log relayLog{"relay"};
    relayLog.setEchoLevel(LogLevel::Error);
    RelayHost relay(network.server(), RelayConfig{}, relayLog);

    std::vector<std::unique_ptr<World>> worlds;
    for (int i = 0; i < 3; ++i) {
        auto w = std::make_unique<World>(
            World::Options{.name = str("Client", i), .seed = 11u + i, .content = content});
        w->log().setEchoLevel(LogLevel::Error);
        w->system<NetworkClient>().setConnector(network.connector());
        w->system<NetworkClient>().setNickName(str("Host", i));
        worlds.push_back(std::move(w));
    }
    World& me = *worlds[0];
    auto step = [&] {
        network.advance(kDt * 1000.0);
        relay.update();
        for (auto& w : worlds)
            w->step(kDt);
    };
    auto run = [&](const std::function<bool()>& done, int frames = 1000) {
        for (int f = 0; f < frames && !done(); ++f)
            step();
        return done();
    };
    // Two hosts make rooms the way the lobby makes them: map, length, mode, password as the secret.
    for (int i = 1; i <= 2; ++i)
        worlds[static_cast<size_t>(i)]->system<NetworkClient>().Connect("eu", "1.0");
    ASSERT_TRUE(run([&] {
        return worlds[1]->system<NetworkClient>().insideLobby() &&
               worlds[2]->system<NetworkClient>().insideLobby();
    }));
    for (int i = 1; i <= 2; ++i) {
        RoomOptions r;
        r.customRoomProperties = {{MatchKeys::MapName, std::string("Warehouse")},
                                  {MatchKeys::RoundDuration, int32_t(10)},
                                  {MatchKeys::GameMode, std::string(i == 1 ? "TDM" : "DM")},
                                  {MatchKeys::Version, int32_t(1)}};
        for (const char* k : MatchKeys::LobbyKeys)
            r.customRoomPropertiesForLobby.push_back(k);
        if (i == 2) r.password = "Bravo";
        worlds[static_cast<size_t>(i)]->system<NetworkClient>().CreateRoom(
            i == 1 ? "Alpha: TDM" : "Bravo: DM", r);
    }
    ASSERT_TRUE(run([&] {
        return worlds[1]->system<NetworkClient>().inRoom() && worlds[2]->system<NetworkClient>().inRoom();
    }));

    // The player: login scene, a guest, Europe, the lobby.
    client->attach(me);
    me.scenes().loadScene(SceneNames::Login);
    ASSERT_TRUE(run([&] { return ConnectMenu::instance.in(me) && ConnectMenu::instance.in(me)->started(); }));
    {
        World::Scope scope(me);
        AccountUtility::GenerateGuest(me);
        ConnectMenu::instance.in(me)->JoinRegionEU();
    }
    ASSERT_TRUE(run([&] {
        LobbyInterface* l = LobbyInterface::instance.in(me).get();
        return l && l->matchRows().size() == 2;
    }));
    for (int f = 0; f < 30; ++f)
        step();

    client->drawFrame(false);
    const PixelImage img = client->capture();
    const auto path = std::filesystem::path(SKIRMISH_TEST_OUTPUT) / "lobby_match_list.png";
    EXPECT_TRUE(writePng(path.string(), img).ok()) << path;

    const DisplayList& list = me.system<Gui>().displayList();
    for (const char* shown : {"Alpha: TDM", "Bravo: DM", "Find matches", "Create match", "Refresh",
                              "> Lobby -> Europe", "Warehouse"}) {
        const DrawItem* item = list.find(shown);
        ASSERT_NE(item, nullptr) << shown;
        EXPECT_GT(textPixelsIn(img, *item), 8) << shown;
    }
    // The two rows one under the other, in the list's order.
    const DrawItem* a = list.find("Alpha: TDM");
    const DrawItem* b = list.find("Bravo: DM");
    EXPECT_LT(a->rect.y, b->rect.y);
    EXPECT_NEAR(a->rect.x, b->rect.x, 0.5f);
    EXPECT_NE(list.find("1/8"), nullptr);
    EXPECT_TRUE(list.findContaining("Bravo\"").empty());
    const DrawItem* lock = list.find("Password");
    ASSERT_NE(lock, nullptr) << "the password room is marked";
    EXPECT_NEAR(lock->rect.center().y, b->rect.center().y, 1);

    // The creation form through its tab: the defaults on the steppers, the first map.
    {
        World::Scope scope(me);
        const DrawItem* tab = list.find("Create match");
        me.system<Input>().scripted().click(tab->rect.center());
    }
    for (int f = 0; f < 20; ++f)
        step();
    client->drawFrame(false);
    const PixelImage form = client->capture();
    EXPECT_TRUE(
        writePng((std::filesystem::path(SKIRMISH_TEST_OUTPUT) / "lobby_create.png").string(), form).ok());
    const DisplayList& shown = me.system<Gui>().displayList();
    for (const char* text : {"Create a match", "Map: Warehouse", "30", "8", "TDM", "DM"}) {
        const DrawItem* item = shown.find(text);
        ASSERT_NE(item, nullptr) << text;
        EXPECT_GT(textPixelsIn(form, *item), 4) << text;
    }
    EXPECT_EQ(shown.find("Alpha: TDM"), nullptr) << "one screen at a time";
    // The map's preview picture: its sky at the top, its floor lower down.
    const Rect preview = me.find("LobbyCanvas")
                             ->transform()
                             ->Find("Lobby/Screens/Create/MapPreview")
                             ->gameObject()
                             ->GetComponent<Widget>()
                             ->screenRect();
    const Color sky = form.pixel(static_cast<int>(preview.center().x), static_cast<int>(preview.y + 8));
    const Color floor =
        form.pixel(static_cast<int>(preview.center().x), static_cast<int>(preview.center().y));
    EXPECT_GT(sky.b, sky.r + 0.2f) << "sky blue";
    EXPECT_GT(glm::length(Vector3(sky) - Vector3(floor)), 0.15f);
    client.release();  // the window and its GL context stay to process exit (see Window)
}

}  // namespace
}  // namespace sk::app
