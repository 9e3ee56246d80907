// A client started as `skirmish play` starts it, on the shipped content and a real profile directory: the
// whole way from the splash through the consent question, a login against the account service embedded
// on a loopback port, a region and the lobby into a match on an embedded relay; and the consent, login and
// ranking screens drawn in an off-screen window, checked in pixels and written as PNGs beside the test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "app/PlayStart.h"
#include "app/WindowClient.h"
#include "game/GameComponents.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/LoginInterface.h"
#include "game/accounts/RankingPlayerSpot.h"
#include "game/accounts/StoredKeys.h"
#include "game/lobby/LobbyInterface.h"
#include "game/lobby/SceneNames.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Display.h"
#include "platform/gui/GuiService.h"
#include "platform/gui/InputField.h"
#include "platform/gui/Panel.h"
#include "platform/gui/Text.h"
#include "platform/net/LocalNetwork.h"
#include "platform/net/NetworkClient.h"
#include "platform/render/ImageFile.h"
#include "platform/store/PlayerPrefs.h"
#include "platform/store/ProfileDirectory.h"
#include "services/relay/RelayHost.h"
#include "support/WorldStepper.h"
#include "support/app/WindowPixels.h"
#include "support/game/ShippedContent.h"
#include "support/gui/GuiDriver.h"
#include "support/services/AccountServiceFixture.h"

// The window keeps its GL context to process exit (see WindowClientTest.cpp).
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace sk::app {
namespace {

using test::textPixelsIn;

using test::shippedContent;

using test::kDt;

// One played client on an embedded relay, started at the splash on a profile of its own.
class PlayedClient : public test::AccountServiceFixture {
protected:
    void SetUp() override {
        test::AccountServiceFixture::SetUp();
        relayLog.setEchoLevel(LogLevel::Off);
        relay = std::make_unique<RelayHost>(network.server(), RelayConfig{}, relayLog);
        world = std::make_unique<World>(
            World::Options{.name = "player", .seed = 11, .content = shippedContent()});
        world->log().setEchoLevel(LogLevel::Off);
        world->system<NetworkClient>().setConnector(network.connector());
        scope.emplace(*world);
        gui.emplace(*world, kDt);
        auto started =
            startAtTheSplash(*world, {profile.path() / "profile", profile.path() / "device.key"},
                             ServiceAddresses::fromBase(str("http://127.0.0.1:", service->port(), "/")));
        ASSERT_TRUE(started) << started.error();
    }
    void TearDown() override {
        scope.reset();
        world.reset();
        test::AccountServiceFixture::TearDown();
    }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            network.advance(kDt * 1000.0);
            relay->update();
            world->step(kDt);
        }
    }
    // Frames, each after a millisecond so that loopback answers come in between, until pred holds.
    bool runUntil(const std::function<bool()>& pred, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames && !pred(); ++i) {
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
    const std::string& scene() const { return world->scenes().activeSceneName(); }
    const DisplayList& list() const { return world->system<Gui>().displayList(); }
    bool shows(const std::string& text) const { return list().find(text) != nullptr; }
    // Clicks what shows the text, then lets the click arrive.
    void click(const std::string& text) {
        const DrawItem* item = list().find(text);
        ASSERT_NE(item, nullptr) << "nothing shows \"" << text << "\":\n" << gui->dump();
        gui->input().click(item->rect.intersect(item->clip).center());
        step();
    }
    void type(const std::string& text) {
        gui->input().type(text);
        step();
    }
    // From the splash to the login scene's welcome, the consent question answered.
    void throughTheStart() {
        ASSERT_EQ(scene(), SceneNames::Splash);
        ASSERT_TRUE(runUntil([&] { return scene() == SceneNames::Login; }, 1000));
        step(2);
        ASSERT_TRUE(shows("Non-personalised ads")) << gui->dump();
        click("Non-personalised ads");
        step();
        ASSERT_FALSE(shows("Non-personalised ads"));
        // With the answer in, the game's own ad comes up once; the player closes it.
        ASSERT_TRUE(runUntil([&] { return shows("Close"); }, 100)) << gui->dump();
        click("Close");
        step();
        ASSERT_FALSE(shows("Close"));
    }
    void signIn(const std::string& name, const std::string& password) {
        click("Sign in or create an account");
        click("name@example.com");
        type(name);
        click("password");
        type(password);
        click("Login");
        Authentication* auth = Authentication::instance.in(*world).get();
        ASSERT_TRUE(runUntil(
            [&] { return auth->loginsFinished == 1 || auth->feedbackColor == Authentication::kRed; }));
        ASSERT_EQ(auth->loginsFinished, 1) << auth->feedback;
        step();
    }

    test::TempDir profile;
    LocalNetwork network{3};
    Log relayLog{"relay"};
    std::unique_ptr<RelayHost> relay;
    std::unique_ptr<World> world;
    std::optional<World::Scope> scope;
    std::optional<test::GuiDriver> gui;
};

TEST_F(PlayedClient, GoesFromTheSplashThroughConsentLoginRegionAndLobbyIntoAMatch) {
    signUp("ann@example.com", "pass-word");
    throughTheStart();
    signIn("ann@example.com", "pass-word");
    EXPECT_TRUE(shows("Welcome back, ann!")) << gui->dump();
    click("Europe");
    ASSERT_TRUE(runUntil(
        [&] {
            return scene() == SceneNames::Main && LobbyInterface::instance.in(*world).get() &&
                   world->system<NetworkClient>().insideLobby();
        },
        1000));
    EXPECT_EQ(world->system<NetworkClient>().region(), "eu");
    step();
    // The lobby's tab opens the creation form; its own button creates the match under the form's name.
    click("Create match");
    step();
    LobbyInterface* lobby = LobbyInterface::instance.in(*world).get();
    ASSERT_TRUE(lobby->Create->activeInHierarchy()) << gui->dump();
    const std::string matchName = lobby->MatchName.get()->text();
    ASSERT_FALSE(matchName.empty());
    const DrawItem* create = nullptr;
    for (const DrawItem& i : list().items())
        for (const GameObject* o = i.source.get(); o && i.text == "Create match"; o = o->parentObject())
            if (o == lobby->Create.get()) create = &i;
    ASSERT_NE(create, nullptr) << gui->dump();
    gui->input().click(create->rect.intersect(create->clip).center());
    ASSERT_TRUE(runUntil([&] { return RoomMultiplayerMenu::instance.in(*world).get() != nullptr; }, 1000))
        << "scene " << scene();
    EXPECT_EQ(scene(), "Warehouse");
    EXPECT_EQ(world->system<NetworkClient>().room()->name, matchName + ": TDM");
    // The match screen offers the teams; joining one puts the player's character into the match.
    RoomMultiplayerMenu* match = RoomMultiplayerMenu::instance.in(*world).get();
    const std::string join = "Join " + match->team_1.teamName;
    ASSERT_TRUE(runUntil([&] { return shows(join); }, 500)) << gui->dump();
    click(join);
    ASSERT_TRUE(runUntil([&] { return match->Player.get() != nullptr; }, 500)) << gui->dump();
    // Signed in all the way: the room knows the player by the account's public name.
    EXPECT_EQ(world->system<NetworkClient>().localPlayer().nickName, "ann");
    // The consent answer and the account name are on the profile for the next start.
    EXPECT_EQ(world->system<PlayerPrefs>().getInt(StoredKeys::UserConsent), 1);
    EXPECT_EQ(world->system<PlayerPrefs>().getString(StoredKeys::Username), "ann@example.com");
}

// ---- what a person sees: the screens drawn in an off-screen window ----

class ScreensInAWindow : public PlayedClient {
protected:
    static void SetUpTestSuite() {
        WindowClient::Options o;
        o.window.offscreen = true;
        o.sound = false;
        auto c = WindowClient::open(o);
        ASSERT_TRUE(c) << c.error();
        client = std::move(*c);
    }
    static void TearDownTestSuite() { client.reset(); }
    void SetUp() override {
        PlayedClient::SetUp();
        ASSERT_NE(client, nullptr);
        world->system<Display>().setResolution(client->window().width(), client->window().height(), false);
        // The window draws the world and measures its text; the input stays the test's.
        client->watch(*world);
    }
    PixelImage draw(const std::string& file) {
        client->drawFrame(false);
        PixelImage img = client->capture();
        EXPECT_TRUE(writePng(str(SKIRMISH_TEST_OUTPUT, "/", file), img).ok());
        return img;
    }
    // Pixels of the item's rectangle in its text colour.
    int textPixelsOf(const PixelImage& img, const std::string& text) {
        const DrawItem* item = list().find(text);
        EXPECT_NE(item, nullptr) << "nothing shows \"" << text << "\":\n" << gui->dump();
        return item ? textPixelsIn(img, *item) : 0;
    }
    static inline std::unique_ptr<WindowClient> client;
};

TEST_F(ScreensInAWindow, TheConsentQuestionIsDrawnOverTheWelcome) {
    ASSERT_TRUE(runUntil([&] { return scene() == SceneNames::Login; }, 1000));
    step(2);
    const PixelImage img = draw("consent_screen.png");
    for (const char* text : {"Personalised ads", "Non-personalised ads", "Privacy policy"})
        EXPECT_GT(textPixelsOf(img, text), 20) << text;
    const DrawItem* question = nullptr;
    for (const DrawItem& i : list().items())
        if (i.text.rfind("Skirmish shows its own ads", 0) == 0) question = &i;
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->wordWrap);
    EXPECT_GT(textPixelsIn(img, *question), 200);
    // The question is on top: the welcome's button under it does not show through.
    const DrawItem* signIn = list().find("Sign in or create an account");
    ASSERT_NE(signIn, nullptr);
    DrawItem hidden = *signIn;
    hidden.rect = Rect(300, signIn->rect.y, signIn->rect.xMax() - 300, signIn->rect.height);
    EXPECT_LT(textPixelsIn(img, hidden), 5);
}

TEST_F(ScreensInAWindow, TheLoginFormShowsItsHelpTheTypedNameAndNoPassword) {
    throughTheStart();
    click("Sign in or create an account");
    click("name@example.com");
    type("ann@example.com");
    click("password");
    type("pass-word");
    step();
    const PixelImage img = draw("login_screen.png");
    EXPECT_GT(textPixelsOf(img, "ann@example.com"), 50);
    EXPECT_GT(textPixelsOf(img, "*********"), 10);
    EXPECT_EQ(list().find("pass-word"), nullptr) << "a password is never drawn";
    for (const char* text : {"Login", "Create account", "Forgot password", "Play as guest"})
        EXPECT_GT(textPixelsOf(img, text), 20) << text;
    const DrawItem* help = list().find(LoginInterface::kLoginHelp);
    ASSERT_NE(help, nullptr) << gui->dump();
    EXPECT_GT(textPixelsIn(img, *help), 300);
    // The welcome panel is gone from the screen.
    EXPECT_FALSE(shows("Sign in or create an account"));
}

TEST_F(ScreensInAWindow, TheRankingListShowsOneRowPerAccount) {
    struct Player {
        const char* name;
        int played, won, deaths, kills;
        double exp;
    };
    for (const Player& p :
         {Player{"ace@example.com", 10, 8, 2, 20, 10}, Player{"mid@example.com", 6, 3, 5, 9, 4.5},
          Player{"<i>low</i>@example.com", 4, 0, 9, 1, 0}}) {
        const std::string token = signUp(p.name);
        account("PostStatistics.php", statisticsForm(p.name, p.played, p.won, p.deaths, p.kills), token);
        if (p.exp > 0)
            account("IncrementExperiencePoints.php", {{"email", p.name}, {"experience", str(p.exp)}}, token);
    }
    throughTheStart();
    Authentication* auth = Authentication::instance.in(*world).get();
    auth->GetBestPlayers();
    ASSERT_TRUE(runUntil([&] { return auth->rankingKind == "best"; }));
    ASSERT_EQ(auth->rankingList.size(), 3u);
    // A list as a lobby builds it: a board over the scene, a row from the template per account.
    GameObject* list = world->createObject("RankingList");
    list->AddComponent<Canvas>()->sortingOrder = 5;
    GameObject* board = world->createObject("Board");
    board->transform()->SetParent(list->transform());
    auto* back = board->AddComponent<Panel>();
    back->rect = Rect(340, 140, 600, 260);
    back->color = Color(0.06f, 0.07f, 0.09f, 1);
    for (size_t i = 0; i < auth->rankingList.size(); ++i) {
        GameObject* row = world->instantiate(RankingPlayerSpot::kTemplate);
        ASSERT_NE(row, nullptr);
        row->transform()->SetParent(board->transform());
        auto* spot = row->GetComponent<RankingPlayerSpot>();
        spot->GetComponent<Panel>()->rect = Rect(20, 20 + 56 * static_cast<float>(i), 560, 44);
        spot->account = auth->rankingList[i];
        spot->Feed();
    }
    step(2);
    const PixelImage img = draw("ranking_list.png");
    for (const char* text : {"# 1", "4. ace", "20", "# 2", "3. mid", "9", "# 3", "1. <i>low</i>"})
        EXPECT_GT(textPixelsOf(img, text), 10) << text;
    const DrawItem* low = this->list().find("1. <i>low</i>");
    ASSERT_NE(low, nullptr);
    EXPECT_FALSE(low->richText) << "a name is drawn as typed";
    // Each row has its rank icon drawn.
    int icons = 0;
    for (const DrawItem& i : this->list().items())
        icons += i.texture.rfind("icons/", 0) == 0 && back->screenRect().contains(i.rect.center());
    EXPECT_EQ(icons, 3);
}

}  // namespace
}  // namespace sk::app
