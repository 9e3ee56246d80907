// The first scenes on real profile directories: the consent panel and its answer across a restart, the
// privacy screen, the splash wipe at several frame rates and screen widths, a start-up that makes no web
// request, and the buttons that open pages or quit.
#include <gtest/gtest.h>

#include "StartupDevice.h"
#include "game/accounts/StoredKeys.h"
#include "game/lobby/SceneNames.h"
#include "game/match/MatchKeys.h"
#include "game/startup/ApplicationManager.h"
#include "game/startup/FirstScene.h"
#include "game/startup/LinkMobile.h"
#include "game/startup/OpenLinkAndQuit.h"
#include "game/startup/PrivacyGDPR.h"
#include "game/startup/QuitOnEscapeOrBack.h"
#include "game/startup/UserConsent.h"
#include "game/startup/VersionChecker.h"
#include "game/startup/logo.h"
#include "platform/core/Str.h"
#include "platform/gui/Display.h"
#include "platform/web/Application.h"
#include "platform/web/WebClient.h"

namespace sk::test {
namespace {

// Forwards to the house provider and notes each call with what the profile held at that moment.
class RecordingMediation : public AdsMediation {
public:
    RecordingMediation(World& world, HouseAds& house) : world_(world), house_(house) {}
    std::vector<std::string> calls;

    void initialize() override {
        // Noted before forwarding, so the entry shows the profile as it was before the provider
        // began to initialise.
        note("initialize");
        house_.initialize();
    }
    bool initialized() const override { return house_.initialized(); }
    void setUserConsent(bool personalised) override {
        house_.setUserConsent(personalised);
        // Noted after forwarding, so the entry appears once the house provider has taken the
        // answer.
        note(personalised ? "consent yes" : "consent no");
    }
    AdConsent consent() const override { return house_.consent(); }
    bool isBannerAvailable() const override { return house_.isBannerAvailable(); }
    Status showBanner(BannerPosition p, BannerType t) override { return house_.showBanner(p, t); }
    void hideBanner() override { house_.hideBanner(); }
    bool bannerShown() const override { return house_.bannerShown(); }
    Status showInterstitial(const Component& c, std::function<void()> f) override {
        return house_.showInterstitial(c, std::move(f));
    }
    Status showRewardedVideo(const Component& c, std::function<void(bool)> f) override {
        return house_.showRewardedVideo(c, std::move(f));
    }

private:
    void note(const std::string& what) {
        PlayerPrefs& p = world_.system<PlayerPrefs>();
        // Stays null when the scene has no such object; the note then says "hidden", the same as
        // for an inactive panel.
        GameObject* panel = nullptr;
        for (const auto& o : world_.objects())
            if (o->name == "ConsentPanel") panel = o.get();
        // One string holds the call and the state around it, so a single comparison checks both
        // the order of calls and what was already saved. A grant gives "consent yes | stored
        // answer 2 | UserConsent 0 | panel shown".
        calls.push_back(str(what, " | stored answer ", p.getInt(AdsServices::kConsentKey), " | UserConsent ",
                            p.getInt(StoredKeys::UserConsent), " | panel ",
                            panel && panel->activeSelf() ? "shown" : "hidden"));
    }
    World& world_;
    HouseAds& house_;
};

TEST(ConsentPanel, AFreshProfileShowsThePanelTheAnswerIsRecordedInOrderAndTheNextStartSkipsIt) {
    struct Case {
        const char* button;
        AdConsent expected;
        const char* told;
        // The integer expected under kConsentKey: 2 for a grant and 1 for a refusal, so both
        // differ from the 0 that an unset key reads as.
        int stored;
    };
    for (const Case& c : {Case{"Personalised ads", AdConsent::Granted, "consent yes", 2},
                          Case{"Non-personalised ads", AdConsent::Refused, "consent no", 1}}) {
        SCOPED_TRACE(c.button);
        Profile profile;
        {
            Device d(profile);
            // Wraps the house provider of this same world and is installed before the scene loads,
            // so that calls made by the loading scene would be recorded as well.
            auto recording = std::make_shared<RecordingMediation>(*d.world, d.house());
            d.ads().setMediation(recording);
            ASSERT_TRUE(d.load(SceneNames::Login));
            d.run(0.1);
            ASSERT_TRUE(d.shows("Personalised ads")) << d.gui->dump();
            ASSERT_TRUE(d.shows("Non-personalised ads"));
            EXPECT_EQ(d.ads().storedConsent(), AdConsent::Unknown);
            ASSERT_TRUE(d.gui->click(c.button));
            d.run(0.1);
            // Pins the sequence behind the click: the ads answer is already stored when the
            // provider is told, telling comes before initialising, and UserConsent is still 0 with
            // the panel up during both calls. Comparing the whole vector also rejects a repeated
            // or additional call.
            EXPECT_EQ(recording->calls,
                      (std::vector<std::string>{
                          str(c.told, " | stored answer ", c.stored, " | UserConsent 0 | panel shown"),
                          "initialize | stored answer " + std::to_string(c.stored) +
                              " | UserConsent 0 | panel shown"}));
            EXPECT_FALSE(d.shows("Personalised ads"));
            // Written after both provider calls, since the notes above still read 0 for it.
            EXPECT_EQ(d.prefs().getInt(StoredKeys::UserConsent), 1);
        }
        // The next start, on the same files.
        Device d(profile);
        ASSERT_TRUE(d.load(SceneNames::Login));
        d.run(0.1);
        EXPECT_EQ(d.ads().storedConsent(), c.expected);
        EXPECT_EQ(d.ads().personalised(), c.expected == AdConsent::Granted);
        EXPECT_FALSE(d.shows("Personalised ads")) << d.gui->dump();
        // Text that isn't drawn would also be the result of a panel missing from the scene, so the
        // object itself must exist and be inactive.
        GameObject* panel = d.object("ConsentPanel");
        ASSERT_NE(panel, nullptr);
        EXPECT_FALSE(panel->activeSelf());
    }
}

TEST(PrivacyScreen, AgreeingGoesOnAndIsRememberedAndASceneThatDoesNotExistNeverTrapsThePlayer) {
    Profile profile;
    {
        Device d(profile);
        ASSERT_TRUE(d.load(SceneNames::Privacy));
        d.run(0.1);
        ASSERT_TRUE(d.shows("Skirmish")) << d.gui->dump();
        ASSERT_TRUE(d.gui->click("Agree"));
        d.run(0.1);
        EXPECT_EQ(d.scene(), SceneNames::Login);
        EXPECT_EQ(d.prefs().getInt(StoredKeys::Agree), 1);
    }
    {
        // Agreed before: the screen goes on to its scene without ever being drawn.
        Device d(profile);
        ASSERT_TRUE(d.load(SceneNames::Privacy));
        // A single frame instead of run(0.1): a screen that flashed up for one frame would be gone
        // again after several.
        d.gui->step();
        EXPECT_EQ(d.gui->find("Agree"), nullptr);
        EXPECT_EQ(d.gui->find("Skirmish"), nullptr);
        EXPECT_EQ(d.scene(), SceneNames::Login);
    }
    struct Case {
        const char* name;
        bool agreedBefore;
    };
    for (const Case& c : {Case{"fresh", false}, Case{"agreed before", true}}) {
        SCOPED_TRACE(c.name);
        Profile other;
        Device d(other);
        // Set before the scene loads, so the privacy screen finds the agreement in place when it
        // starts.
        if (c.agreedBefore) d.prefs().setInt(StoredKeys::Agree, 1);
        ASSERT_TRUE(d.load(SceneNames::Privacy));
        PrivacyGDPR* privacy = d.world->findObjectOfType<PrivacyGDPR>();
        ASSERT_NE(privacy, nullptr);
        // Changed between the load and the first frame, so the redirect of an already agreed
        // profile meets the missing scene as well, not just the button.
        privacy->Scene = "Nowhere";
        d.run(0.1);
        // The screen stays up and usable.
        EXPECT_EQ(d.scene(), SceneNames::Privacy);
        ASSERT_TRUE(d.shows("Agree")) << d.gui->dump();
        ASSERT_TRUE(d.gui->click("Agree"));
        d.run(0.1);
        EXPECT_EQ(d.scene(), SceneNames::Privacy);
        // A click whose scene can't be loaded records nothing: the fresh profile still reads 0
        // afterwards, while the earlier agreement keeps its 1.
        EXPECT_EQ(d.prefs().getInt(StoredKeys::Agree), c.agreedBefore ? 1 : 0);
        EXPECT_TRUE(d.world->log().contains("\"Nowhere\""));
    }
}

TEST(Splash, TheWipeLoadsLoginOnceTheWipedWidthPassesTheScreenWidthAtAnyFrameRate) {
    struct Case {
        float dt;
        int width;
    };
    // The first two cases differ in frame rate at one width and the third in width, so a wipe tied
    // to frames or to a fixed width would fail at least one of them.
    for (const Case c : {Case{1.0f / 30, 1280}, Case{1.0f / 144, 1280}, Case{1.0f / 60, 800}}) {
        SCOPED_TRACE(str("dt ", c.dt, ", width ", c.width));
        Profile profile;
        Device d(profile, shippedContent(), c.dt);
        d.world->system<Display>().setResolution(c.width, 600, false);
        // Runs one frame after asking for the new size; the assertion that follows makes sure the
        // width is in force before the splash starts.
        d.gui->step();
        ASSERT_EQ(d.world->system<Display>().width(), c.width);
        ASSERT_TRUE(d.load(SceneNames::Splash));
        const double started = d.world->time().unscaledTime;
        float lastWiped = 0;
        bool sawHalfWipe = false;
        // The limit is 30 seconds of the world's own time, so a splash that never finishes ends in
        // a failed assertion below instead of an endless loop.
        while (d.scene() == SceneNames::Splash && d.world->time().unscaledTime - started < 30) {
            d.gui->step();
            // The step may have loaded Login, and the logo can't be relied on after that. Leaving
            // here keeps lastWiped at the value of the last splash frame, which the check after
            // the loop builds on.
            if (d.scene() != SceneNames::Splash) break;
            logo* splash = d.world->findObjectOfType<logo>();
            ASSERT_NE(splash, nullptr);
            lastWiped = splash->timer2;
            // While the splash is still the active scene the wiped width may equal the screen
            // width but not exceed it; passing it is what triggers the load.
            ASSERT_LE(lastWiped, static_cast<float>(c.width));
            // The back picture covers the screen; the front one is what is left of the wipe.
            const DrawItem* back = nullptr;
            // May stay null, because the front picture isn't required in each frame; its width is
            // checked when it is drawn.
            const DrawItem* front = nullptr;
            for (const DrawItem& i : d.gui->list().items()) {
                if (i.texture == "splash/back") back = &i;
                if (i.texture == "splash/front") front = &i;
            }
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->rect.width, static_cast<float>(c.width));
            // During the hold the wipe must not have begun, so timer2 is still exactly zero, not
            // merely small.
            if (splash->timer <= logo::kHoldSeconds) {
                EXPECT_EQ(splash->timer2, 0.0f);
            }
            // Samples the second half of the wipe. On a 1280 wide screen with 1000 wiped, the
            // front picture must be 280 wide, to within a hundredth of a pixel.
            if (front && splash->timer2 > c.width / 2.0f) {
                sawHalfWipe = true;
                EXPECT_NEAR(front->rect.width, c.width - splash->timer2, 0.01f);
            }
        }
        ASSERT_EQ(d.scene(), SceneNames::Login);
        // Without this the width check could pass by never having run, for example if the front
        // picture were not drawn.
        EXPECT_TRUE(sawHalfWipe);
        // The frame that loaded was the first whose wipe passed the width.
        EXPECT_GT(lastWiped + logo::kWipePixelsPerSecond * c.dt, static_cast<float>(c.width));
        const double took = d.world->time().unscaledTime - started;
        // The ideal time is the hold plus the width divided by the wipe speed. Both phases end on
        // a whole frame, so each can overrun by up to one, hence the allowance of two frames:
        // about 0.067 s at 30 frames per second and 0.014 s at 144.
        EXPECT_NEAR(took, logo::kHoldSeconds + c.width / logo::kWipePixelsPerSecond, 2.0 * c.dt);
        // Another second in the new scene gives a repeated load time to show up in the count
        // below.
        d.run(1);
        EXPECT_EQ(d.world->log().count("scene \"Login\" loaded"), 1u);
    }
}

TEST(StartUp, FromTheSplashThroughConsentAndAnAdToTheLoginSceneNothingGoesToTheWeb) {
    Profile profile;
    Device d(profile);
    ASSERT_TRUE(loadFirstScene(*d.world));
    EXPECT_EQ(d.scene(), SceneNames::Splash);
    // Has to cover the whole splash, hold and wipe, at the default width; the next assertion stops
    // the test if it doesn't.
    d.run(12);
    ASSERT_EQ(d.scene(), SceneNames::Login);
    // The refusal is chosen so that the loop over the ad requests below has something to prove:
    // each of them must carry personalised as false.
    ASSERT_TRUE(d.gui->click("Non-personalised ads"));
    d.run(0.5);
    // The engine's ad comes up once the answer is in; it is a house ad drawn on screen.
    ASSERT_NE(d.house().fullScreen(), nullptr) << d.gui->dump();
    ASSERT_TRUE(d.gui->click(HouseAds::kCloseText));
    d.run(1);
    EXPECT_EQ(d.house().fullScreen(), nullptr);
    // Guards the loop that follows, which would pass on an empty list without checking anything.
    ASSERT_FALSE(d.house().requests().empty());
    for (const AdRequest& r : d.house().requests())
        EXPECT_FALSE(r.personalised);
    // No request was started or even refused: the web client logs each one as "web: <method> <address>".
    EXPECT_FALSE(d.world->log().contains("web: ")) << "a web request during the start-up";
    // findSystem can give null, and a start-up that never created the web client passes as well;
    // the log check above covers the requests themselves.
    if (WebClient* web = d.world->findSystem<WebClient>()) {
        EXPECT_EQ(web->inFlight(), 0u);
    }
    // No page was opened either.
    if (Application* app = d.world->findSystem<Application>()) {
        EXPECT_TRUE(app->openedAddresses().empty());
    }
}

TEST(ApplicationButtons, PagesOpenOnlyAsWebAddressesAndTheQuitAfterOpeningWaitsForTheOpening) {
    struct Case {
        const char* name;
        std::function<Status(GameObject&)> press;
        // The program started as the browser. "true" is the Unix command that exits successfully
        // and shows nothing, so no page appears during the test; the path under /nonexistent can't
        // be started, which makes the opening fail.
        const char* opener;
        // Compared with the returned Status. The plain quit row opens no page but reports success,
        // so it is true there too.
        bool opened;
        bool quits;
    };
    const Case cases[] = {
        {"open and quit",
         [](GameObject& o) {
             return o.AddComponent<OpenLinkAndQuit>()->Open("https://skirmish.example/more");
         },
         "true", true, true},
        {"open and quit, not a web address",
         [](GameObject& o) { return o.AddComponent<OpenLinkAndQuit>()->Open("file:///etc/passwd"); }, "true",
         false, false},
        {"open and quit, no browser",
         [](GameObject& o) {
             return o.AddComponent<OpenLinkAndQuit>()->Open("https://skirmish.example/more");
         },
         "/nonexistent/skirmish-opener", false, false},
        {"more games",
         [](GameObject& o) {
             // The contrast to the first row: the same kind of address opens successfully, yet no
             // quit may be requested.
             return o.AddComponent<LinkMobile>()->moreGames("https://skirmish.example/games");
         },
         "true", true, false},
        {"quit",
         [](GameObject& o) {
             o.AddComponent<ApplicationManager>()->Quit();
             return Status::success();
         },
         "true", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile profile;
        Device d(profile);
        Application& app = d.world->system<Application>();
        // Set before the press, because the opening happens inside it.
        app.setBrowserProgram(c.opener);
        GameObject* o = d.world->createObject("Buttons");
        Status s = c.press(*o);
        EXPECT_EQ(s.ok(), c.opened) << (s ? "" : s.error());
        // Read straight after the press with no frame in between, so the quit request must be made
        // within the call itself, or be absent when the opening failed.
        EXPECT_EQ(app.quitRequested(), c.quits);
        d.run(0.1);
    }
}

TEST(ApplicationButtons, EscapeQuitsInTheFrameItIsPressed) {
    Profile profile;
    Device d(profile);
    d.world->createObject("Quit")->AddComponent<QuitOnEscapeOrBack>();
    d.run(0.1);
    // A different key first, to show that the component doesn't answer to just anything pressed.
    d.gui->input().tap("space");
    d.run(0.1);
    EXPECT_FALSE(d.world->system<Application>().quitRequested());
    d.gui->input().tap("escape");
    // Exactly one frame, so a quit that came a frame late would fail.
    d.gui->step();
    EXPECT_TRUE(d.world->system<Application>().quitRequested());
}

TEST(ContentVersion, ARoomNeedsANewerVersionOnlyWhenItsVersionReadsHigherOrCannotBeRead) {
    struct Case {
        const char* name;
        std::optional<NetValue> version;
        int mine;
        bool needsNewer;
    };
    // An absent version is accepted, but one that is present and unreadable counts as newer. " 1 "
    // is read as 1 despite the blanks; "1.5" is no whole number; 99999999999 is above the int32
    // limit of 2147483647; and the float 1.0 is refused for its kind although its value equals
    // mine.
    const Case cases[] = {
        {"no version", std::nullopt, 1, false},
        {"the same", NetValue(int32_t(1)), 1, false},
        {"older", NetValue(int32_t(1)), 2, false},
        {"newer", NetValue(int32_t(2)), 1, true},
        {"newer, as text", NetValue(std::string("2")), 1, true},
        {"the same, as text with blanks", NetValue(std::string(" 1 ")), 1, false},
        {"text that is no number", NetValue(std::string("1.5")), 1, true},
        {"beyond int32", NetValue(std::string("99999999999")), 1, true},
        {"another kind", NetValue(1.0f), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoomInfo room;
        // The key is left out altogether for the first row, so that row tests a missing property
        // and not an empty one.
        if (c.version) room.customProperties[MatchKeys::Version] = *c.version;
        EXPECT_EQ(VersionChecker::needsNewer(room, c.mine), c.needsNewer);
    }
    // A scene without the holder gives the default version, 1.
    Profile profile;
    Device d(profile);
    EXPECT_EQ(VersionChecker::current(*d.world), VersionChecker::kDefaultVersion);
    EXPECT_EQ(VersionChecker::kDefaultVersion, 1);
    ASSERT_TRUE(d.load(SceneNames::Main));
    d.gui->step();
    // The default and the shipped version are both 1, so the number alone can't tell them apart;
    // this shows that the Main scene really has a holder.
    ASSERT_NE(VersionChecker::instance.in(*d.world).get(), nullptr);
    EXPECT_EQ(VersionChecker::current(*d.world), 1);
}

}  // namespace
}  // namespace sk::test
