// The house-ads provider in a small world: what it shows and refuses (with the reason), a rewarded video's
// full viewing, callbacks that run once in a later frame and never for a placement that is gone, the
// consent answer in the store, and a catalogue with faulty entries.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/ads/AdsServices.h"
#include "platform/ads/HouseAds.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/store/PlayerPrefs.h"
#include "support/WorldStepper.h"
#include "support/gui/GuiDriver.h"

namespace sk {
namespace {

using test::kDt;

// One ad of each kind. The tests recognise an ad on screen by its text, and the lengths of 3 s and
// 2 s decide how long they must run.
constexpr const char* kCatalogue = R"({"ads": [
  {"name": "Strip", "kind": "banner", "text": "a banner", "color": [0.1, 0.2, 0.3]},
  {"name": "Break", "kind": "interstitial", "text": "an interstitial", "seconds": 3},
  {"name": "Watch", "kind": "rewarded", "text": "a rewarded video", "seconds": 2}
]})";

// A catalogue that loads but has nothing to offer for a full-screen request.
constexpr const char* kBannersOnly = R"({"ads": [{"name": "Strip", "kind": "banner"}]})";

// A null catalogue loads nothing at all, which is a different case from a catalogue lacking the
// wanted kind. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function
// that returns a value.
std::shared_ptr<Content> contentWith(const char* catalogue) {
    auto c = std::make_shared<Content>();
    if (catalogue) {
        Status s = c->loadText(catalogue, "house.json", HouseAds::kCatalogue);
        EXPECT_TRUE(s.ok()) << s.error();
    }
    return c;
}

// A placement: any component an ad can belong to.
class Placement : public Component {};

// The world has to stay the first member: the scope, the GUI driver and the placement are all
// built from it in declaration order, and are destroyed before it. Each test gets its own world,
// so no consent answer or open ad carries over.
struct AdsWorld {
    World world;
    World::Scope scope{world};
    test::GuiDriver gui{world, kDt};
    GameObject* placementObject = world.createObject("Placement");
    Placement* placement = placementObject->AddComponent<Placement>();

    explicit AdsWorld(const char* catalogue = kCatalogue)
        : world(World::Options{.name = "ads", .content = contentWith(catalogue)}) {
        world.log().setEchoLevel(LogLevel::Off);
        world.step(kDt);
    }
    AdsServices& services() { return world.system<AdsServices>(); }
    HouseAds& house() { return services().house(); }
    AdsMediation& mediation() { return services().mediation(); }
    // Adding 0.5 rounds to the nearest frame, so a quotient that lands just below a whole number
    // does not lose one.
    void run(double seconds) { gui.step(static_cast<int>(seconds / kDt + 0.5)); }
};

TEST(HouseAds, NothingIsShownBeforeTheConsentAnswerAndTheReasonSaysSo) {
    AdsWorld w;
    // Started on purpose, so that the missing consent answer is the only thing left to refuse the
    // ads.
    w.mediation().initialize();
    EXPECT_EQ(w.mediation().consent(), AdConsent::Unknown);
    EXPECT_FALSE(w.services().personalised());
    EXPECT_FALSE(w.mediation().isBannerAvailable());
    Status banner = w.mediation().showBanner(BannerPosition::Bottom, BannerType::SmartBanner);
    ASSERT_FALSE(banner);
    EXPECT_NE(banner.error().find("has not answered the ad consent question"), std::string::npos)
        << banner.error();
    EXPECT_FALSE(w.mediation().showInterstitial(*w.placement, [] {}));
    EXPECT_FALSE(w.mediation().bannerShown());
    w.run(0.1);
    EXPECT_EQ(w.gui.find("a banner"), nullptr);
    // Refused requests are recorded as well, with shown false. The two are the banner and the
    // interstitial; asking whether a banner is available adds none.
    ASSERT_EQ(w.house().requests().size(), 2u);
    EXPECT_FALSE(w.house().requests()[0].shown);
}

TEST(HouseAds, TheConsentAnswerLivesInTheStoreAndAnythingElseThereReadsAsUnanswered) {
    struct Case {
        const char* name;
        // Writes straight to the store, past setUserConsent, so that values which are no answer
        // can be tried too.
        std::function<void(PlayerPrefs&)> store;
        AdConsent expected;
    };
    const Case cases[] = {
        {"nothing", [](PlayerPrefs&) {}, AdConsent::Unknown},
        {"refused", [](PlayerPrefs& p) { p.setInt(AdsServices::kConsentKey, 1); }, AdConsent::Refused},
        {"granted", [](PlayerPrefs& p) { p.setInt(AdsServices::kConsentKey, 2); }, AdConsent::Granted},
        {"a number that is no answer", [](PlayerPrefs& p) { p.setInt(AdsServices::kConsentKey, 7); },
         AdConsent::Unknown},
        {"a text", [](PlayerPrefs& p) { p.setString(AdsServices::kConsentKey, "2"); }, AdConsent::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsWorld w;
        // The world is already built and stepped when the value is written, so consent() must
        // follow what the store holds now and not something read at start-up.
        c.store(w.world.system<PlayerPrefs>());
        EXPECT_EQ(w.mediation().consent(), c.expected);
        EXPECT_EQ(w.services().personalised(), c.expected == AdConsent::Granted);
    }
    AdsWorld w;
    w.mediation().setUserConsent(false);
    // A refusal is stored as 1 and a consent as 2, so a refusal stays distinct from a question
    // never answered.
    EXPECT_EQ(w.world.system<PlayerPrefs>().getInt(AdsServices::kConsentKey), 1);
    w.mediation().setUserConsent(true);
    EXPECT_EQ(w.mediation().consent(), AdConsent::Granted);
}

TEST(HouseAds, ABannerIsDrawnAtTheBottomAndTakenDownWhenHidden) {
    AdsWorld w;
    // Refusing consent does not stop the ads. It only makes them not personalised, as the recorded
    // request shows further down.
    w.mediation().setUserConsent(false);
    w.mediation().initialize();
    ASSERT_TRUE(w.mediation().isBannerAvailable());
    ASSERT_TRUE(w.mediation().showBanner(BannerPosition::Bottom, BannerType::SmartBanner));
    w.run(0.04);
    const DrawItem* text = w.gui.find("a banner");
    ASSERT_NE(text, nullptr) << w.gui.dump();
    // The screen is 720 high and the banner strip 50, so the text must start at 670 or lower; one
    // pixel is allowed for rounding.
    EXPECT_GE(text->rect.y, 720 - 50 - 1);
    EXPECT_FALSE(w.house().requests().back().personalised);
    w.mediation().hideBanner();
    w.run(0.04);
    EXPECT_EQ(w.gui.find("a banner"), nullptr);
}

TEST(HouseAds, ARewardedVideoCompletesOnlyAfterAFullViewing) {
    struct Case {
        const char* name;
        const char* catalogue;
        // Seconds of viewing before the close button is clicked, against a video of 2 s. At 1.9 s
        // the viewing is still incomplete.
        std::optional<double> closeAfter;  // none: left to play on
        bool shown;
        // Three outcomes have to be told apart: completed, closed early, and no callback at all. A
        // plain bool would confuse the last two.
        std::optional<bool> completed;  // none: the callback never runs
        const char* reason;
    };
    const Case cases[] = {
        {"watched to its end", kCatalogue, std::nullopt, true, true, ""},
        {"closed half-way", kCatalogue, 1.0, true, false, ""},
        {"closed just before the end", kCatalogue, 1.9, true, false, ""},
        {"no rewarded video in the catalogue", kBannersOnly, std::nullopt, false, std::nullopt,
         "no rewarded video in the house catalogue"},
        {"no catalogue at all", nullptr, std::nullopt, false, std::nullopt,
         "no rewarded video in the house catalogue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsWorld w(c.catalogue);
        w.mediation().setUserConsent(true);
        w.mediation().initialize();
        int calls = 0;
        std::optional<bool> completed;
        Status s = w.mediation().showRewardedVideo(*w.placement, [&](bool done) {
            ++calls;
            completed = done;
        });
        EXPECT_EQ(s.ok(), c.shown);
        if (!s) {
            EXPECT_NE(s.error().find(c.reason), std::string::npos) << s.error();
        }
        if (c.closeAfter) {
            w.run(*c.closeAfter);
            ASSERT_TRUE(w.gui.click(HouseAds::kCloseText)) << w.gui.dump();
        }
        // Longer than the whole video plus the frame its callback waits for. In the closed cases
        // it also shows that reaching the original end time does not report a second time.
        w.run(3);
        EXPECT_EQ(completed, c.completed);
        // A refused request gives its reason through the returned status alone, so its callback
        // must not run.
        EXPECT_EQ(calls, c.completed ? 1 : 0);
        EXPECT_EQ(w.house().fullScreen(), nullptr);
    }
}

TEST(HouseAds, AnInterstitialsCloseCallbackRunsOnceInTheFrameAfterTheClose) {
    AdsWorld w;
    w.mediation().setUserConsent(false);
    w.mediation().initialize();
    int closed = 0;
    int64_t closedInFrame = -1;
    ASSERT_TRUE(w.mediation().showInterstitial(*w.placement, [&] {
        ++closed;
        closedInFrame = w.world.time().frameCount;
    }));
    // A second full-screen ad while one is up is refused, not queued.
    Status second = w.mediation().showRewardedVideo(*w.placement, [](bool) {});
    // The rule spans the kinds: an open interstitial blocks a rewarded video too.
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().find("another full-screen ad"), std::string::npos);
    w.run(0.5);
    ASSERT_NE(w.gui.find("an interstitial"), nullptr);
    // An interstitial stays until it is closed, whatever its length.
    w.run(4);
    // By now 4.5 s have passed against the 3 s in the catalogue, so the length does not close this
    // kind of ad.
    ASSERT_NE(w.gui.find("an interstitial"), nullptr);
    // Kept before the click, because the button cannot be looked up once the ad is down.
    const Rect closeAt = w.gui.find(HouseAds::kCloseText)->rect;
    ASSERT_TRUE(w.gui.click(HouseAds::kCloseText));
    const int64_t clickFrame = w.world.time().frameCount;
    // The click has been handled, yet the callback is only queued. Game code therefore never runs
    // inside the ad's own click handling.
    EXPECT_EQ(closed, 0);
    w.gui.step();
    EXPECT_EQ(closed, 1);
    EXPECT_GT(closedInFrame, clickFrame);
    // Clicking where the button was, and more frames, change nothing.
    w.gui.clickAt(closeAt.center());
    w.run(1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(w.gui.find(HouseAds::kCloseText), nullptr);
}

TEST(HouseAds, APlacementThatGoesAwayTakesItsAdDownAndGetsNoCallback) {
    // The owner can vanish while the ad is up or while its callback is waiting. The second needs
    // its own case because by then no ad is left to take down.
    struct Case {
        const char* name;
        bool closeFirst;  // closed, then the placement destroyed before the callback's frame
    };
    for (const Case c :
         {Case{"destroyed while showing", false}, Case{"destroyed between close and callback", true}}) {
        SCOPED_TRACE(c.name);
        AdsWorld w;
        w.mediation().setUserConsent(true);
        w.mediation().initialize();
        int calls = 0;
        ASSERT_TRUE(w.mediation().showRewardedVideo(*w.placement, [&](bool) { ++calls; }));
        w.run(0.5);
        if (c.closeFirst) {
            w.house().closeFullScreen();
            // Proves the callback is really waiting, so that the zero calls below mean it was
            // dropped and not that it was never queued.
            EXPECT_EQ(w.services().pendingCallbacks(), 1u);
        }
        w.world.destroy(w.placementObject);
        // Outlasts the 2 s video, so a viewing that went on without its owner would have completed
        // and called back.
        w.run(3);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(w.house().fullScreen(), nullptr);
        EXPECT_EQ(w.gui.find("a rewarded video"), nullptr);
        // The entry must leave the queue, not merely be skipped on each frame.
        EXPECT_EQ(w.services().pendingCallbacks(), 0u);
    }
}

TEST(HouseAds, FaultyCatalogueEntriesAreLeftOutWithTheReasonAndTheRestServe) {
    // Only the first of seven entries is sound. The others have no name, an unknown kind, a
    // negative length, a far too long one, a rewarded video without a length, and a number in
    // place of an object.
    AdsWorld w(R"({"ads": [
      {"name": "Good", "kind": "interstitial", "seconds": 4},
      {"kind": "banner"},
      {"name": "Odd", "kind": "popup"},
      {"name": "Endless", "kind": "rewarded", "seconds": -1},
      {"name": "Long", "kind": "rewarded", "seconds": 100000},
      {"name": "Lengthless", "kind": "rewarded"},
      42
    ]})");
    w.mediation().setUserConsent(false);
    w.mediation().initialize();
    ASSERT_EQ(w.house().catalogue().size(), 1u);
    EXPECT_EQ(w.house().catalogue()[0].name, "Good");
    // One line for each entry left out, each starting with the catalogue's key and the entry's
    // place in the list.
    EXPECT_EQ(w.world.log().count(std::string(HouseAds::kCatalogue) + " ads["), 6u);
    EXPECT_TRUE(w.mediation().showInterstitial(*w.placement, [] {}));
    // The only banner was the entry without a name, so leaving it out leaves none to show.
    EXPECT_FALSE(w.mediation().isBannerAvailable());
}

TEST(HouseAds, TheEngineAdsNeedAnIdentifierAndAStartBeforeTheyShow) {
    AdsWorld w;
    w.mediation().setUserConsent(false);
    EngineAds& engine = w.services().engineAds();
    // Consent is already answered here, so the missing start is what refuses this call.
    Status early = engine.show(*w.placement);
    ASSERT_FALSE(early);
    EXPECT_NE(early.error().find("not initialised"), std::string::npos);
    // An empty identifier fails and leaves the engine ads not started; a later call with a proper
    // one still succeeds.
    EXPECT_FALSE(engine.initialize("", false));
    EXPECT_FALSE(engine.isInitialized());
    ASSERT_TRUE(engine.initialize("skirmish-house", true));
    EXPECT_TRUE(engine.show(*w.placement));
    w.run(0.1);
    // The engine ads draw on the same house catalogue: its interstitial is what appears.
    EXPECT_NE(w.gui.find("an interstitial"), nullptr);
}

}  // namespace
}  // namespace sk
