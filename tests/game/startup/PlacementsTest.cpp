// The ad placements on the shipped content and in small worlds: the lobby's banner and the consent answer,
// the rewarded video button's outcomes, the interstitial's close, and the engine ads' start-up retries.
#include <gtest/gtest.h>

#include "StartupDevice.h"
#include "game/lobby/SceneNames.h"
#include "game/startup/AdsInitializer.h"
#include "game/startup/Interstitial.h"
#include "game/startup/bannerPlacement.h"
#include "game/startup/rewardedVideo.h"

namespace sk::test {
namespace {

// Runs ad placements on a simulated device and reads the outcome from the house ads' requests, the
// drawn GUI, the world log or a fake engine service. The consent answer is the gate they share:
// tests run time before giving it to show that nothing is displayed, then call setUserConsent and
// run on. Each case builds its own Profile and Device, so an answer given in one cannot leak into
// the next. Time moves only through run, so the order of answering, running and checking matters.
TEST(Banner, OnAFreshProfileNoBannerIsAskedForAndTheOneAfterTheAnswerFollowsIt) {
    struct Case {
        const char* name;
        bool personalised;
    };
    for (const Case c : {Case{"refused", false}, Case{"granted", true}}) {
        SCOPED_TRACE(c.name);
        Profile profile;
        Device d(profile);
        ASSERT_TRUE(d.load(SceneNames::Main));
        d.run(1);
        ASSERT_NE(d.world->findObjectOfType<bannerPlacement>(), nullptr);
        EXPECT_FALSE(d.ads().personalised());
        // The placement has been live for a second by now, so an empty request list means that it
        // is waiting for the answer, not that it is absent.
        EXPECT_TRUE(d.house().requests().empty());
        EXPECT_EQ(d.house().banner(), nullptr);

        d.ads().mediation().setUserConsent(c.personalised);
        d.run(0.1);
        // The answer alone must trigger the request, with no reload of the scene. The size is
        // asserted fatally because the next lines index the first element.
        ASSERT_EQ(d.house().requests().size(), 1u);
        EXPECT_TRUE(d.house().requests()[0].shown);
        EXPECT_EQ(d.house().requests()[0].kind, AdKind::Banner);
        EXPECT_EQ(d.house().requests()[0].personalised, c.personalised);
        ASSERT_NE(d.house().banner(), nullptr);
        EXPECT_TRUE(d.shows(d.house().banner()->text)) << d.gui->dump();

        // Leaving the lobby takes the banner down with its placement.
        ASSERT_TRUE(d.load(SceneNames::Login));
        d.run(0.1);
        EXPECT_EQ(d.house().banner(), nullptr);
        // The request list is a history: the banner is gone, but its request stays listed.
        // Counting by kind ignores other ads, and a total of one shows that leaving the lobby did
        // not ask for a second banner.
        size_t banners = 0;
        for (const AdRequest& r : d.house().requests())
            banners += r.kind == AdKind::Banner ? 1 : 0;
        EXPECT_EQ(banners, 1u);
    }
}

// A world of one placement on a small catalogue.
std::shared_ptr<Content> placementContent(const char* catalogue) {
    auto c = std::make_shared<Content>();
    registerGameComponents(c->registry());
    // A null catalogue leaves the content without one, which is enough for the engine ads test.
    if (catalogue) {
        Status s = c->loadText(catalogue, "house.json", HouseAds::kCatalogue);
        EXPECT_TRUE(s.ok()) << s.error();
    }
    return c;
}

// The lengths matter to the tests below: a close after 2 s falls half-way through the 4 s video,
// and a run of 6 s outlasts it.
constexpr const char* kFullScreenAds = R"({"ads": [
  {"name": "Break", "kind": "interstitial", "text": "an interstitial", "seconds": 3},
  {"name": "Watch", "kind": "rewarded", "text": "a rewarded video", "seconds": 4}
]})";

TEST(RewardedVideoButton, OnlyAFullViewingRewardsAndAVideoThatIsNotShownSaysWhy) {
    struct Case {
        const char* name;
        const char* catalogue;
        bool answered;
        double closeAfter;   // 0: left to play on
        const char* logged;  // nullptr: neither outcome
        const char* reason;
    };
    const Case cases[] = {
        {"full length", kFullScreenAds, true, 0, rewardedVideo::kReward, nullptr},
        {"closed half-way", kFullScreenAds, true, 2, rewardedVideo::kSkipped, nullptr},
        {"no content", R"({"ads": []})", true, 0, nullptr, "no rewarded video in the house catalogue"},
        {"no answer yet", kFullScreenAds, false, 0, nullptr, "has not answered the ad consent question"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile profile;
        Device d(profile, placementContent(c.catalogue));
        // A refusal is an answer too: with consent refused, the first two rows still get their
        // video. Only the last row leaves the question open.
        if (c.answered) d.ads().mediation().setUserConsent(false);
        rewardedVideo* button = d.world->createObject("Reward")->AddComponent<rewardedVideo>();
        d.run(0.1);
        // The status tells only whether the video could be shown; reward or skip appears later in
        // the log, once time has run.
        Status s = button->ShowRewardedVideo();
        EXPECT_EQ(s.ok(), c.reason == nullptr);
        if (c.reason) {
            ASSERT_FALSE(s);
            EXPECT_NE(s.error().find(c.reason), std::string::npos) << s.error();
            EXPECT_TRUE(d.world->log().contains(c.reason));
        }
        if (c.closeAfter > 0) {
            d.run(c.closeAfter);
            ASSERT_TRUE(d.gui->click(HouseAds::kCloseText)) << d.gui->dump();
        }
        // Long enough for an untouched video to reach its end, and after an early close long
        // enough to show that no reward arrives late.
        d.run(6);
        const size_t rewards = d.world->log().count(rewardedVideo::kReward);
        const size_t skips = d.world->log().count(rewardedVideo::kSkipped);
        // This compares pointers, which works because the table stores the constants themselves. A
        // null entry equals neither, so both counts must then be zero.
        EXPECT_EQ(rewards, c.logged == rewardedVideo::kReward ? 1u : 0u);
        EXPECT_EQ(skips, c.logged == rewardedVideo::kSkipped ? 1u : 0u);
    }
}

TEST(InterstitialPlacement, ShownAfterTheAnswerAndItsCloseIsLoggedOnce) {
    Profile profile;
    Device d(profile, placementContent(kFullScreenAds));
    Interstitial* placement = d.world->createObject("Break")->AddComponent<Interstitial>();
    // Nobody calls the placement to show its ad: it asks by itself once there is an answer, so a
    // second without one must leave it idle.
    d.run(1);
    EXPECT_FALSE(placement->asked());
    EXPECT_EQ(d.house().fullScreen(), nullptr);
    d.ads().mediation().setUserConsent(true);
    d.run(0.1);
    ASSERT_TRUE(placement->asked());
    ASSERT_TRUE(d.shows("an interstitial")) << d.gui->dump();
    ASSERT_TRUE(d.gui->click(HouseAds::kCloseText));
    // The extra time gives a repeated close callback the chance to run before the counts are read.
    d.run(2);
    EXPECT_EQ(placement->closedCount(), 1);
    EXPECT_EQ(d.world->log().count(Interstitial::kClosed), 1u);
    EXPECT_FALSE(d.shows("an interstitial"));
}

TEST(InterstitialPlacement, DestroyedWhileItsAdIsUpTheAdGoesAndNothingRunsForIt) {
    Profile profile;
    Device d(profile, placementContent(kFullScreenAds));
    d.ads().mediation().setUserConsent(false);
    GameObject* o = d.world->createObject("Break");
    o->AddComponent<Interstitial>();
    d.run(0.5);
    ASSERT_TRUE(d.shows("an interstitial"));
    const DrawItem* close = d.gui->find(HouseAds::kCloseText);
    ASSERT_NE(close, nullptr);
    // The button's position is copied while the ad is still up, because the drawn item cannot be
    // relied on once the object is destroyed.
    const Vector2 closeAt = close->rect.center();
    d.world->destroy(o);
    // The click comes before any frame has run since the destroy, the moment when a close could
    // still reach a placement that is going away.
    d.gui->clickAt(closeAt);
    d.run(1);
    EXPECT_FALSE(d.shows("an interstitial"));
    EXPECT_EQ(d.world->log().count(Interstitial::kClosed), 0u);
    EXPECT_EQ(d.ads().pendingCallbacks(), 0u);
}

// An engine ads service that starts only at its n-th attempt.
class FlakyEngineAds : public EngineAds {
public:
    explicit FlakyEngineAds(int startsAt) : startsAt_(startsAt) {}
    std::vector<double> attempts;
    std::vector<std::string> ids;
    int shows = 0;
    // Borrowed, not owned: it must be set before the first initialize, which reads it without a
    // check, and the world it points into must outlive the calls.
    double* clock = nullptr;

    Status initialize(const std::string& gameId, bool) override {
        attempts.push_back(*clock);
        ids.push_back(gameId);
        // The attempt is recorded before this test, so failures count too. With startsAt_ 3,
        // attempts one and two fail and the third gets through, as 3 < 3 is false.
        if (static_cast<int>(attempts.size()) < startsAt_) return fail("the ads service cannot be reached");
        ready_ = true;
        return {};
    }
    bool isInitialized() const override { return ready_; }
    Status show(const Component&) override {
        ++shows;
        return {};
    }

private:
    int startsAt_;
    bool ready_ = false;
};

TEST(EngineAdsStart, AFailedStartIsTriedAgainEverySixSecondsUntilItWorksAndTheAdWaitsForTheAnswer) {
    struct Case {
        const char* name;
        int startsAt;
        size_t attemptsAfterAMinute;
    };
    for (const Case c : {Case{"starts at once", 1, 1}, Case{"third time", 3, 3}, Case{"never", 1000, 11}}) {
        SCOPED_TRACE(c.name);
        Profile profile;
        Device d(profile, placementContent(nullptr));
        auto engine = std::make_shared<FlakyEngineAds>(c.startsAt);
        engine->clock = &d.world->time().unscaledTime;
        d.ads().setEngineAds(engine);
        GameObject* o = d.world->createObject("EngineAds");
        AdsInitializer* init = o->AddComponent<AdsInitializer>();
        // Both ids are the same, so the checks on the id hold whichever platform's id is picked.
        init->androidGameId = "skirmish-house";
        init->iosGameId = "skirmish-house";
        d.run(30);
        // The service that starts at the third attempt has been up since about 12 s, so it is the
        // open question that holds the ad back, not the start.
        EXPECT_EQ(engine->shows, 0);  // no answer yet
        d.ads().mediation().setUserConsent(false);
        // Together with the first 30 s this makes 60.05 s. Attempts at 0, 6, and so on up to 60
        // make eleven, and the small surplus lets the one due at 60 s fall inside the run.
        d.run(30.05);
        EXPECT_EQ(engine->attempts.size(), c.attemptsAfterAMinute);
        for (size_t i = 1; i < engine->attempts.size(); ++i)
            EXPECT_NEAR(engine->attempts[i] - engine->attempts[i - 1], AdsInitializer::kRetrySeconds, 0.03);
        EXPECT_EQ(engine->ids.front(), "skirmish-house");
        EXPECT_EQ(init->gameId, "skirmish-house");
        // The limit of 10 just separates the service that never starts from the two that do; those
        // show their ad once, however long they have been ready.
        EXPECT_EQ(engine->shows, c.startsAt <= 10 ? 1 : 0);
        // Gone with its component.
        d.world->destroy(o);
        // 13 s spans two retry periods, so in the "never" case a retry that outlived its component
        // would add attempts at about 66 and 72 s.
        d.run(13);
        EXPECT_EQ(engine->attempts.size(), c.attemptsAfterAMinute);
    }
}

}  // namespace
}  // namespace sk::test
