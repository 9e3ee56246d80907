// The login scene's account screens on the shipped content, on real profile directories, against the
// account service embedded on a loopback port: the sub-panels each screen number leaves up, the welcome
// window's texts before and after a login, the statistics of an older greeting that answers late, and the
// rows of a ranking list.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "game/GameComponents.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/GameResources.h"
#include "game/accounts/LoginInterface.h"
#include "game/accounts/RankingPlayerSpot.h"
#include "game/accounts/StoredKeys.h"
#include "game/accounts/UIHandler.h"
#include "game/accounts/WelcomeWindowBehaviour.h"
#include "game/lobby/LobbyInterface.h"
#include "game/lobby/SceneNames.h"
#include "game/ui/MenuButton.h"
#include "game/ui/MenuButtonHandler.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Image.h"
#include "platform/gui/InputField.h"
#include "platform/gui/Slider.h"
#include "platform/gui/Text.h"
#include "platform/store/PlayerPrefs.h"
#include "support/WorldStepper.h"
#include "support/game/ShippedContent.h"
#include "support/gui/GuiDriver.h"
#include "support/services/AccountServiceFixture.h"

namespace sk {
namespace {

using test::shippedContent;

using test::kDt;

// One device on a profile directory of its own, in the shipped login scene (the consent question already
// answered, so the account screens are on top).
struct Device {
    test::TempDir profile;
    std::unique_ptr<World> world;
    std::optional<World::Scope> scope;
    std::optional<test::GuiDriver> gui;

    explicit Device(
        const ServiceAddresses& addresses,
        const std::function<void(PlayerPrefs&)>& before = [](PlayerPrefs&) {}) {
        world =
            std::make_unique<World>(World::Options{.name = "device", .seed = 5, .content = shippedContent()});
        world->log().setEchoLevel(LogLevel::Off);
        scope.emplace(*world);
        prefs().openProfile({profile.path() / "profile", profile.path() / "device.key"});
        prefs().setInt(StoredKeys::UserConsent, 1);
        before(prefs());
        Authentication::configuredAddresses.in(*world) = addresses;
        gui.emplace(*world, kDt);
        EXPECT_TRUE(world->scenes().loadScene(SceneNames::Login));
        gui->step(2);
    }
    PlayerPrefs& prefs() { return world->system<PlayerPrefs>(); }
    Authentication& auth() { return *Authentication::instance.in(*world).get(); }
    LoginInterface& login() { return *LoginInterface::instance.in(*world).get(); }
    WelcomeWindowBehaviour& welcome() { return *WelcomeWindowBehaviour::instance.in(*world).get(); }
    // An object by its path from the top, active or not.
    GameObject& object(const std::string& path) {
        GameObject* o = nullptr;
        for (const auto& candidate : world->objects()) {
            std::string full = candidate->name;
            for (GameObject* p = candidate->parentObject(); p; p = p->parentObject())
                full = p->name + "/" + full;
            if (full == path) o = candidate.get();
        }
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    bool up(const std::string& path) { return object(path).activeInHierarchy(); }
    std::string text(const Ref<Text>& t) const { return t.get() ? t.get()->text : "<no text>"; }
    // Frames (each after a millisecond, so loopback answers arrive between them) until pred holds.
    bool runUntil(const std::function<bool()>& pred, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames && !pred(); ++i) {
            gui->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
};

class AccountScreens : public test::AccountServiceFixture {
protected:
    ServiceAddresses addresses() const { return ServiceAddresses::fromBase(base()); }
};

// The sub-panels of the login panel, by their paths in the scene.
const std::vector<std::string> kSubPanels = {"AccountScreens/LoginPanel/Main",
                                             "AccountScreens/LoginPanel/Register",
                                             "AccountScreens/LoginPanel/Recover",
                                             "AccountScreens/LoginPanel/KeepOrReset",
                                             "LoadSave",
                                             "SpProfile"};

TEST_F(AccountScreens, EachScreenLeavesOnlyItsOwnSubPanelUp) {
    Device d(addresses());
    LoginInterface& login = d.login();
    // The single-player panels the shipped scene leaves out, as a scene with them would have them.
    GameObject* loadSave = d.world->createObject("LoadSave");
    GameObject* spProfile = d.world->createObject("SpProfile");
    login.loadSavePanel = Ref<GameObject>(loadSave);
    login.profileSingleplayerPanel = Ref<GameObject>(spProfile);
    d.object("AccountScreens/LoginPanel").SetActive(true);

    const Color before{1, 0.5f, 0, 1};
    struct Case {
        int32_t screen;
        std::set<std::string> up;  // empty strings never match: "all" keeps every panel up
        bool changesNothing;
        const char* feedback;  // null: the line stays as it was
        bool white;
    };
    const std::string help = LoginInterface::kLoginHelp;
    const std::vector<Case> cases = {
        {0, {"AccountScreens/LoginPanel/Main"}, false, LoginInterface::kLoginHelp, true},
        {1,
         {"AccountScreens/LoginPanel/Register"},
         false,
         "Fill all the fields to create your account",
         false},
        {2, {"AccountScreens/LoginPanel/Recover"}, false, nullptr, false},
        {3, {"AccountScreens/LoginPanel/KeepOrReset"}, false, nullptr, false},
        {4, {"LoadSave"}, false, nullptr, false},
        {5, {"SpProfile"}, false, nullptr, false},
        {6, {}, false, nullptr, false},  // the guest has a name: no login needed
        {-1, {}, false, nullptr, false},
        {7, {}, true, nullptr, false},
        {-2, {}, true, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str("screen ", c.screen));
        for (const std::string& p : kSubPanels)
            d.object(p).SetActive(true);
        d.auth().showFeedback("before", before);
        login.SetScreen(c.screen);
        for (const std::string& p : kSubPanels)
            EXPECT_EQ(d.object(p).activeSelf(), c.changesNothing || c.up.count(p) > 0) << p;
        EXPECT_EQ(d.auth().feedback, c.feedback ? c.feedback : "before");
        EXPECT_EQ(d.auth().feedbackColor, c.white ? Authentication::kWhite : before);
        // The line is the panel's text too, drawn as it stands.
        EXPECT_EQ(d.text(login.Feedback), d.auth().feedback);
        EXPECT_FALSE(login.Feedback.get()->richText);
    }
    EXPECT_EQ(help.back(), ' ');
    EXPECT_FALSE(d.auth().isGoingSpLeaderboard);

    // Without any account name, the single-player board needs a login first.
    Authentication::MyAccount.in(*d.world).username.clear();
    d.object("AccountScreens/LoginPanel").SetActive(false);
    login.SetScreen(6);
    EXPECT_TRUE(d.up("AccountScreens/LoginPanel/Main"));
    EXPECT_FALSE(d.object("LoadSave").activeSelf());
    EXPECT_EQ(d.auth().feedback, help);
    EXPECT_TRUE(d.auth().isGoingSpLeaderboard);

    // Submitting the single-player scores opens the login form too.
    d.object("AccountScreens/LoginPanel").SetActive(false);
    d.object("SpProfile").SetActive(true);
    login.SubmitScores();
    EXPECT_TRUE(d.up("AccountScreens/LoginPanel/Main"));
    EXPECT_FALSE(d.object("SpProfile").activeSelf());
    EXPECT_TRUE(d.auth().isSubmittingScore);

    // The scene's buttons send the screen numbers: "Create account" leads to the registration form.
    d.auth().isGoingSpLeaderboard = d.auth().isSubmittingScore = false;
    UIHandler::instance.in(*d.world).get()->ShowLogin();
    d.gui->step();
    EXPECT_FALSE(d.up("AccountScreens/WelcomePanel"));
    ASSERT_TRUE(d.gui->click("Create account"));
    d.gui->step();
    EXPECT_TRUE(d.up("AccountScreens/LoginPanel/Register"));
    EXPECT_FALSE(d.up("AccountScreens/LoginPanel/Main"));
}

TEST_F(AccountScreens, ADeviceWithAStoredNameOpensTheFormFilledIn) {
    struct Case {
        const char* name;
        const char* password;  // remembered; "" for none
    };
    for (const Case& c : {Case{"mid@example.com", "pass-word"}, Case{"mid@example.com", ""}, Case{"", ""}}) {
        SCOPED_TRACE(str(c.name, " / ", c.password));
        Device d(addresses(), [&](PlayerPrefs& prefs) {
            prefs.setString(StoredKeys::Username, c.name);
            if (*c.password) prefs.rememberPassword(c.password);
        });
        EXPECT_EQ(d.login().Username.get()->text(), c.name);
        EXPECT_EQ(d.login().Password.get()->text(), c.password);
    }
}

TEST_F(AccountScreens, TheWelcomeGreetsTheGuestThenTheAccountThatSignsInWithItsStatistics) {
    makeAccount("ace@example.com", 10, 8, 2, 20, 10);
    makeAccount("mid@example.com", 6, 3, 5, 9, 4.5);
    makeAccount("low@example.com", 4, 0, 9, 1, 0);
    Device d(addresses());
    WelcomeWindowBehaviour& w = d.welcome();
    // The scene opens on the welcome panel, with the guest.
    EXPECT_TRUE(d.up("AccountScreens/WelcomePanel"));
    EXPECT_FALSE(d.up("AccountScreens/LoginPanel"));
    const Account& guest = Authentication::MyAccount.in(*d.world);
    ASSERT_TRUE(guest.IsGuest);
    ASSERT_FALSE(guest.username.empty());
    EXPECT_EQ(d.text(w.Welcome), str("Welcome back, ", guest.username, "!"));
    EXPECT_EQ(d.text(w.Username), guest.username);
    EXPECT_EQ(d.text(w.Level), "1");
    // A guest has no position: the line shows the level.
    EXPECT_EQ(d.text(w.Statistics), "Ranking: 1\nKills: 0\nDeaths: 0");
    EXPECT_EQ(w.Rank.get()->sprite, "icons/1");

    // Through the screens as a person goes: sign in, type, log in.
    ASSERT_TRUE(d.gui->click("Sign in or create an account"));
    d.gui->step();
    EXPECT_FALSE(d.up("AccountScreens/WelcomePanel"));
    EXPECT_TRUE(d.up("AccountScreens/LoginPanel/Main"));
    EXPECT_NE(d.gui->find(LoginInterface::kLoginHelp), nullptr) << d.gui->dump();
    ASSERT_TRUE(d.gui->click("name@example.com"));
    d.gui->type("mid@example.com");
    ASSERT_TRUE(d.gui->click("password"));
    d.gui->type("secret-pass");
    ASSERT_TRUE(d.gui->click("Login"));
    ASSERT_TRUE(d.runUntil([&] {
        return d.auth().loginsFinished == 1 || d.auth().feedbackColor == Authentication::kRed;
    })) << d.auth().feedback;
    ASSERT_EQ(d.auth().loginsFinished, 1) << d.auth().feedback;

    // Back on the welcome panel with the account: the name up to its at sign, level 2 with 2.5 over (the
    // service keeps whole totals: 4 = 1.5 + 2.5), the bar out of 1.5 x 2; then its statistics with the
    // service's position.
    EXPECT_TRUE(d.up("AccountScreens/WelcomePanel"));
    EXPECT_FALSE(d.up("AccountScreens/LoginPanel"));
    EXPECT_EQ(d.text(w.Welcome), "Welcome back, mid!");
    EXPECT_EQ(d.text(w.Username), "mid");
    EXPECT_EQ(d.text(w.Level), "2");
    EXPECT_FLOAT_EQ(w.experience.get()->maxValue, 3.0f);
    EXPECT_FLOAT_EQ(w.experience.get()->value(), 2.5f);
    EXPECT_EQ(w.Rank.get()->sprite, "icons/2");
    ASSERT_TRUE(d.runUntil([&] { return !d.text(w.Statistics).empty(); }));
    EXPECT_EQ(d.text(w.Statistics), "Ranking: 2\nKills: 9\nDeaths: 5");
    d.gui->step();
    EXPECT_NE(d.gui->find("Welcome back, mid!"), nullptr) << d.gui->dump();
    EXPECT_NE(d.gui->find("Ranking: 2\nKills: 9\nDeaths: 5"), nullptr) << d.gui->dump();

    // A scene load while it exists greets the signed-in account again, never a guest.
    w.OnLevelWasLoaded(SceneNames::Login);
    EXPECT_EQ(d.text(w.Welcome), "Welcome back, mid!");
    EXPECT_TRUE(d.runUntil([&] { return !d.text(w.Statistics).empty(); }));
    EXPECT_EQ(d.text(w.Statistics), "Ranking: 2\nKills: 9\nDeaths: 5");
}

TEST_F(AccountScreens, ARegistrationOnADeviceWithProgressAsksKeepOrResetOnItsPanel) {
    struct Case {
        const char* button;
        const char* level;
        const char* statistics;
    };
    for (const Case& c : {Case{"Keep my progress", "3", "Kills: 4\nDeaths: 6"},
                          Case{"Start afresh", "1", "Kills: 0\nDeaths: 0"}}) {
        SCOPED_TRACE(c.button);
        const std::string name = c.level[0] == '3' ? "keep@example.com" : "fresh@example.com";
        // A guest who has played: level 3, 2.5 over, 4 kills, 6 deaths on this device.
        Device d(addresses(), [](PlayerPrefs& prefs) {
            prefs.setInt(StoredKeys::Level, 3);
            prefs.setInt(StoredKeys::Experience, 2);
            prefs.setFloat(StoredKeys::ExactExperience, 2.5f);
            prefs.setInt(StoredKeys::Kills, 4);
            prefs.setInt(StoredKeys::Deaths, 6);
        });
        ASSERT_TRUE(d.gui->click("Sign in or create an account"));
        ASSERT_TRUE(d.gui->click("Create account"));
        d.gui->step();
        ASSERT_TRUE(d.up("AccountScreens/LoginPanel/Register"));
        EXPECT_EQ(d.auth().feedback, LoginInterface::kRegisterHelp);
        LoginInterface& login = d.login();
        login.RegisterUsername.get()->setText(name);
        login.RegisterPassword.get()->setText("pass-word");
        login.RegisterPasswordConfirm.get()->setText("pass-word");
        ASSERT_TRUE(d.gui->click("Create account"));  // the registration form's own button
        ASSERT_TRUE(d.runUntil([&] { return d.up("AccountScreens/LoginPanel/KeepOrReset"); }))
            << d.auth().feedback;
        // Only the question is up, and the line is clear for it.
        EXPECT_FALSE(d.up("AccountScreens/LoginPanel/Register"));
        EXPECT_FALSE(d.up("AccountScreens/LoginPanel/Main"));
        EXPECT_EQ(d.auth().feedback, "");
        d.gui->step();
        ASSERT_TRUE(d.gui->click(c.button));
        ASSERT_TRUE(d.runUntil([&] { return d.auth().loginsFinished == 1; })) << d.auth().feedback;
        EXPECT_FALSE(d.up("AccountScreens/LoginPanel"));
        EXPECT_TRUE(d.up("AccountScreens/WelcomePanel"));
        WelcomeWindowBehaviour& w = d.welcome();
        EXPECT_EQ(d.text(w.Welcome), str("Welcome back, ", name.substr(0, name.find('@')), "!"));
        EXPECT_EQ(d.text(w.Level), c.level);
        ASSERT_TRUE(d.runUntil([&] { return !d.text(w.Statistics).empty(); }));
        EXPECT_NE(d.text(w.Statistics).find(c.statistics), std::string::npos) << d.text(w.Statistics);
    }
}

// The scene's menu buttons, clicked where they are drawn: each switches to its sub-panel (or makes the
// guest) and is the selected one of its group; the scene's actions go with the scene.
TEST_F(AccountScreens, TheMenuButtonsRunTheirActionsAndTheirRoutesGoWithTheScene) {
    Device d(addresses());
    const std::string guestName = d.prefs().getString(StoredKeys::GuestName);
    ASSERT_FALSE(guestName.empty());
    const std::string panels = "AccountScreens/LoginPanel/";
    struct Case {
        const char* button;
        std::function<bool()> done;
        const char* kind;
        const char* selected;
    };
    const Case cases[] = {
        {"Sign in or create an account",
         [&] { return d.up(panels + "Main") && !d.up("AccountScreens/WelcomePanel"); }, "welcome", "SignIn"},
        {"Create account",
         [&] { return d.up(panels + "Register") && d.auth().feedback == LoginInterface::kRegisterHelp; },
         "loginMain", "CreateButton"},
        {"Back to login",
         [&] {
             return d.up(panels + "Main") && !d.up(panels + "Register") &&
                    d.auth().feedback == LoginInterface::kLoginHelp;
         },
         "loginRegister", "BackButton"},
        {"Forgot password", [&] { return d.up(panels + "Recover") && !d.up(panels + "Main"); }, "loginMain",
         "ForgotButton"},
        {"Back to login", [&] { return d.up(panels + "Main") && !d.up(panels + "Recover"); }, "loginRecover",
         "BackButton"},
        // The guest button makes the guest again (nobody is signed in) and greets him.
        {"Play as guest",
         [&] {
             const Account& a = Authentication::MyAccount.in(*d.world);
             return !d.up("AccountScreens/LoginPanel") && d.up("AccountScreens/WelcomePanel") && a.IsGuest &&
                    a.username == guestName &&
                    d.text(d.welcome().Welcome) == str("Welcome back, ", guestName, "!");
         },
         "loginMain", "GuestButton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        if (std::string(c.button) == "Play as guest") {
            Authentication::MyAccount.in(*d.world) = Account{};
            d.welcome().SetUserInfo("", 0, 1);
        }
        ASSERT_TRUE(d.gui->click(c.button));
        d.gui->step();
        EXPECT_TRUE(c.done()) << d.auth().feedback;
        const MenuButtonHandler* handler = MenuButtonHandler::instance.in(*d.world).get();
        ASSERT_NE(handler, nullptr) << "the scene's own handler";
        const MenuButton* selected = handler->selected(c.kind);
        EXPECT_EQ(selected ? selected->gameObject()->name : "<none>", c.selected);
    }

    const ButtonAction routed[] = {ButtonAction::GoLoginMain, ButtonAction::ShowRegister,
                                   ButtonAction::PlayAsGuest, ButtonAction::Login, ButtonAction::Register};
    for (ButtonAction a : routed)
        EXPECT_EQ(MenuButton::routes.in(*d.world).count(a), 1u) << buttonActionName(a);
    ASSERT_TRUE(d.world->scenes().loadScene(SceneNames::Main));
    d.gui->step(2);
    for (ButtonAction a : routed)
        EXPECT_EQ(MenuButton::routes.in(*d.world).count(a), 0u)
            << buttonActionName(a) << " outlived its screen";
}

// A login finished in the lobby ends on the lobby's ranking screen, whether or not a login happened
// there before, and notes that one did.
TEST_F(AccountScreens, ALoginFromTheLobbyEndsOnItsRankingScreen) {
    makeAccount("mid@example.com", 6, 3, 5, 9, 4.5);
    for (int promptedBefore : {0, 1}) {
        SCOPED_TRACE(promptedBefore);
        Device d(addresses(),
                 [&](PlayerPrefs& prefs) { prefs.setInt(StoredKeys::PromptLogin, promptedBefore); });
        ASSERT_TRUE(d.world->scenes().loadScene(SceneNames::Main));
        d.gui->step(2);
        LobbyInterface* lobby = LobbyInterface::instance.in(*d.world).get();
        ASSERT_NE(lobby, nullptr);
        lobby->SetScreen(LobbyInterface::kFind);
        d.auth().Login("mid@example.com", "secret-pass");
        ASSERT_TRUE(d.runUntil([&] { return d.auth().loginsFinished == 1; })) << d.auth().feedback;
        EXPECT_EQ(lobby->curScreen, LobbyInterface::kPlayers);
        EXPECT_TRUE(lobby->screen(LobbyInterface::kPlayers)->activeSelf());
        EXPECT_FALSE(lobby->screen(LobbyInterface::kFind)->activeSelf());
        EXPECT_EQ(d.prefs().getInt(StoredKeys::PromptLogin), 1);
    }
}

TEST_F(AccountScreens, OnceTheLoginSceneIsGoneARegistrationNoLongerWaitsForItsPanel) {
    Device d(addresses());
    EXPECT_TRUE(d.auth().onKeepOrReset);
    ASSERT_TRUE(d.world->scenes().loadScene(SceneNames::Main));
    d.gui->step(2);
    ASSERT_EQ(LoginInterface::instance.in(*d.world).get(), nullptr);
    EXPECT_FALSE(d.auth().onKeepOrReset);
    EXPECT_EQ(d.auth().FeedbackText.get(), nullptr);
}

// A ranking service that holds each position question until the test lets it go; question n is answered
// with answers[n - 1].
class HeldRanking {
public:
    explicit HeldRanking(std::vector<std::string> answers) : answers_(std::move(answers)) {
        server_.Post("/vantor/getposition.php", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(m_);
            const size_t n = ++asked_;
            cv_.notify_all();
            cv_.wait(lock, [&] { return released_ >= n; });
            res.set_content(n <= answers_.size() ? answers_[n - 1] : "", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~HeldRanking() {
        release(1000);
        server_.stop();
        thread_.join();
    }
    std::string base() const { return str("http://127.0.0.1:", port_, "/vantor/"); }
    size_t asked() {
        std::lock_guard lock(m_);
        return asked_;
    }
    // Answers the questions up to the n-th.
    void release(size_t n) {
        std::lock_guard lock(m_);
        released_ = n;
        cv_.notify_all();
    }

private:
    std::vector<std::string> answers_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    size_t asked_ = 0, released_ = 0;
};

TEST_F(AccountScreens, ALateAnswerToAnOlderGreetingNeverReplacesTheNewerStatistics) {
    makeAccount("mid@example.com", 6, 3, 5, 9, 4.5);
    HeldRanking ranking({"7", "3"});
    ServiceAddresses a = addresses();
    a.ranking = ranking.base();
    Device d(a);
    WelcomeWindowBehaviour& w = d.welcome();
    d.auth().Login("mid@example.com", "secret-pass");
    // The login's greeting asks for the position; then a newer greeting asks again.
    ASSERT_TRUE(d.runUntil([&] { return d.auth().loginsFinished == 1 && ranking.asked() == 1; }))
        << d.auth().feedback;
    w.SetUserInfo("mid@example.com", 2.5f, 2);
    ASSERT_TRUE(d.runUntil([&] { return ranking.asked() == 2; }));
    // The older answer comes first: the newer greeting still waits for its own, and the account keeps
    // no position from the older question.
    ranking.release(1);
    for (int i = 0; i < 100; ++i) {
        d.gui->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(d.text(w.Statistics), "");
    EXPECT_EQ(Authentication::MyAccount.in(*d.world).PositionInRanking, 0);
    ranking.release(2);
    ASSERT_TRUE(d.runUntil([&] { return !d.text(w.Statistics).empty(); }));
    EXPECT_EQ(d.text(w.Statistics), "Ranking: 3\nKills: 9\nDeaths: 5");
    EXPECT_EQ(Authentication::MyAccount.in(*d.world).PositionInRanking, 3);
}

TEST_F(AccountScreens, RankingRowsShowTheServicesListWithExactTexts) {
    makeAccount("ace@example.com", 10, 8, 2, 20, 10);
    makeAccount("mid@example.com", 6, 3, 5, 9, 4.5);
    makeAccount("<b>low</b>@example.com", 4, 0, 9, 1, 0);
    Device d(addresses());
    d.auth().GetBestPlayers();
    ASSERT_TRUE(d.runUntil([&] { return d.auth().rankingKind == "best"; }));
    ASSERT_EQ(d.auth().rankingList.size(), 3u);

    GameObject* list = d.world->createObject("RankingList");
    list->AddComponent<Canvas>();
    std::vector<RankingPlayerSpot*> rows;
    for (size_t i = 0; i < d.auth().rankingList.size(); ++i) {
        GameObject* row = d.world->instantiate(RankingPlayerSpot::kTemplate);
        ASSERT_NE(row, nullptr);
        row->transform()->SetParent(list->transform());
        auto* spot = row->GetComponent<RankingPlayerSpot>();
        spot->account = d.auth().rankingList[i];
        spot->Feed();
        rows.push_back(spot);
    }
    struct Row {
        const char* rank;
        const char* levelAndName;
        const char* kills;
        const char* deaths;
        const char* icon;
    };
    // Best first; 10 of experience is level 4 (1.5 + 3 + 4.5, 1 over), 4.5 is level 3.
    const Row expected[] = {{"# 1", "4. ace", "20", "2", "icons/4"},
                            {"# 2", "3. mid", "9", "5", "icons/3"},
                            {"# 3", "1. <b>low</b>", "1", "9", "icons/1"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].levelAndName);
        EXPECT_EQ(d.text(rows[i]->Rank), expected[i].rank);
        EXPECT_EQ(d.text(rows[i]->LevelAndUsername), expected[i].levelAndName);
        EXPECT_FALSE(rows[i]->LevelAndUsername.get()->richText);
        EXPECT_EQ(d.text(rows[i]->Kills), expected[i].kills);
        EXPECT_EQ(d.text(rows[i]->Deaths), expected[i].deaths);
        EXPECT_EQ(rows[i]->RankSprite.get()->sprite, expected[i].icon);
    }
    // A list that scales a row finds it back at its own size after the frame.
    rows[1]->transform()->localScale = Vector3(2, 0.5f, 3);
    d.gui->step();
    EXPECT_EQ(rows[1]->transform()->localScale, Vector3(1, 1, 1));
    // The markup of a name reaches the screen as typed.
    const DrawItem* name = d.gui->find("1. <b>low</b>");
    ASSERT_NE(name, nullptr) << d.gui->dump();
    EXPECT_FALSE(name->richText);
}

}  // namespace
}  // namespace sk
