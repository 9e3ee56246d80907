// The local house-ads provider: the catalogue from content/ads, the consent rule, and the ads on screen.
#include "platform/ads/HouseAds.h"

#include <nlohmann/json.hpp>

#include "platform/ads/AdsServices.h"
#include "platform/ads/HouseAdView.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk {

namespace {

// Serves ads from a local catalogue to both ads interfaces and keeps a record of each request. A
// show request passes through refusal, which gives the reason it can't be served, then pick, which
// chooses an entry, and ends in answer, which records and logs the outcome. Either initialize
// loads the catalogue, but each service has its own ready flag, so one being ready doesn't open
// the other. At most one banner and one full-screen ad are held at a time; tick and
// closeFullScreen both finish the latter through endFullScreen, which posts the caller's callback.
constexpr float kMaxAdSeconds = 120;

// Leaves out untouched when the word is unknown. EngineAd has no word here, because engine ads are
// served from the interstitial entries.
bool readKind(const std::string& s, AdKind& out) {
    if (s == "banner")
        out = AdKind::Banner;
    else if (s == "interstitial")
        out = AdKind::Interstitial;
    else if (s == "rewarded")
        out = AdKind::RewardedVideo;
    else
        return false;
    return true;
}

}  // namespace

HouseAds::HouseAds(World& world) : world_(world) {}

HouseAds::~HouseAds() = default;

void HouseAds::loadCatalogue() {
    if (catalogueLoaded_) return;
    // Set before the table is read, so a missing or malformed table is reported once and not tried
    // again by the second service's initialize.
    catalogueLoaded_ = true;
    const nlohmann::json* table = world_.content().data(kCatalogue);
    if (!table) {
        world_.log().warning(str("ads: no house ads: the data table \"", kCatalogue, "\" is missing"));
        return;
    }
    const auto* list = table->contains("ads") ? &(*table)["ads"] : nullptr;
    if (!list || !list->is_array()) {
        world_.log().error(str("ads: \"", kCatalogue, "\" holds no list \"ads\""));
        return;
    }
    // A faulty entry is left out with the reason; the others still serve.
    for (size_t i = 0; i < list->size(); ++i) {
        const nlohmann::json& e = (*list)[i];
        const std::string where = str(kCatalogue, " ads[", i, "]");
        HouseAd ad;
        if (!e.is_object() || !e.contains("name") || !e["name"].is_string() ||
            e["name"].get<std::string>().empty()) {
            world_.log().error(where + ": expected an object with a name");
            continue;
        }
        ad.name = e["name"].get<std::string>();
        if (!e.contains("kind") || !e["kind"].is_string() ||
            !readKind(e["kind"].get<std::string>(), ad.kind)) {
            world_.log().error(where + ": kind must be \"banner\", \"interstitial\" or \"rewarded\"");
            continue;
        }
        // Text, texture and colour are optional. A value of the wrong type is passed over without
        // an error and the default stays.
        if (e.contains("text") && e["text"].is_string()) ad.text = e["text"].get<std::string>();
        if (e.contains("texture") && e["texture"].is_string()) ad.texture = e["texture"].get<std::string>();
        if (e.contains("color") && e["color"].is_array() &&
            (e["color"].size() == 3 || e["color"].size() == 4)) {
            // Alpha starts at 1 for a colour of three numbers: [1, 0.5, 0] becomes 1, 0.5, 0, 1.
            // One element that isn't a number discards the whole colour.
            float c[4] = {0, 0, 0, 1};
            bool numbers = true;
            for (size_t k = 0; k < e["color"].size(); ++k) {
                if (!e["color"][k].is_number())
                    numbers = false;
                else
                    c[k] = e["color"][k].get<float>();
            }
            if (numbers) ad.color = Color{c[0], c[1], c[2], c[3]};
        }
        if (ad.kind != AdKind::Banner) {
            // The checks run left to right, so the value is read as a number only once it is known
            // to be one. Exactly 120 is accepted and 0 is not.
            if (!e.contains("seconds") || !e["seconds"].is_number() || !(e["seconds"].get<float>() > 0) ||
                e["seconds"].get<float>() > kMaxAdSeconds) {
                world_.log().error(
                    str(where, ": a full-screen ad needs \"seconds\" above 0 and up to ", kMaxAdSeconds));
                continue;
            }
            ad.seconds = e["seconds"].get<float>();
        }
        catalogue_.push_back(std::move(ad));
    }
}

// The pointer returned leads into catalogue_, which holds still after its single load. Null means
// no entry has this kind.
const HouseAd* HouseAds::pick(AdKind kind) const {
    std::vector<const HouseAd*> fits;
    for (const HouseAd& ad : catalogue_)
        if (ad.kind == kind) fits.push_back(&ad);
    if (fits.empty()) return nullptr;
    // Rotate through the ads of a kind, request by request.
    size_t asked = 0;
    // Refused requests don't move the rotation. With two banners and three banner requests shown
    // so far, 3 % 2 picks the second.
    for (const AdRequest& r : requests_)
        if (r.kind == kind && r.shown) ++asked;
    return fits[asked % fits.size()];
}

// The first obstacle found is the one reported, with consent ahead of everything else. An empty
// result also promises that pick will find an entry, and the show methods rely on that when they
// dereference its pointer.
std::string HouseAds::refusal(AdKind kind, bool needsMediation) const {
    AdsServices& services = world_.system<AdsServices>();
    if (!services.consentAnswered()) return "the player has not answered the ad consent question";
    if (needsMediation ? !mediationReady_ : !engineReady_) return "the ads service is not initialised";
    if (kind != AdKind::Banner && full_) return "another full-screen ad is on screen";
    const AdKind wanted = kind == AdKind::EngineAd ? AdKind::Interstitial : kind;
    if (!pick(wanted)) return str("no ", adKindName(wanted), " in the house catalogue");
    return {};
}

// A null ad means refused. It must run after pick, because recording a shown request changes which
// entry pick returns next.
Status HouseAds::answer(AdKind kind, const HouseAd* ad, std::string reason) {
    AdRequest r;
    r.kind = kind;
    r.personalised = world_.system<AdsServices>().personalised();
    r.shown = ad != nullptr;
    if (ad) r.ad = ad->name;
    r.reason = reason;
    requests_.push_back(r);
    if (ad) {
        world_.log().info(str("ads: showing the house ", adKindName(kind), " \"", ad->name, "\"",
                              r.personalised ? " (personalised)" : " (not personalised)"));
        return {};
    }
    world_.log().info(str("ads: ", adKindName(kind), " not shown: ", reason));
    return fail(str(adKindName(kind), " not shown: ", reason));
}

// Becomes ready even when the catalogue is empty; each request is then refused with its reason.
// The engine's initialize fails in that case instead.
void HouseAds::initialize() {
    loadCatalogue();
    mediationReady_ = true;
}

// The answer is kept by AdsServices, not here, so both services go by the same one.
void HouseAds::setUserConsent(bool personalised) {
    world_.system<AdsServices>().storeConsent(personalised);
}

AdConsent HouseAds::consent() const {
    return world_.system<AdsServices>().storedConsent();
}

bool HouseAds::isBannerAvailable() const {
    return refusal(AdKind::Banner, true).empty();
}

// A banner already up is replaced. A full-screen ad on screen doesn't prevent it, since refusal
// checks for that only with other kinds.
Status HouseAds::showBanner(BannerPosition position, BannerType) {
    if (std::string why = refusal(AdKind::Banner, true); !why.empty())
        return answer(AdKind::Banner, nullptr, why);
    const HouseAd* ad = pick(AdKind::Banner);
    banner_ = *ad;
    bannerPosition_ = position;
    ensureView();
    return answer(AdKind::Banner, ad, {});
}

void HouseAds::hideBanner() {
    banner_.reset();
}

Status HouseAds::showInterstitial(const Component& placement, std::function<void()> closed) {
    return showFullScreen(AdKind::Interstitial, placement, std::move(closed), {}, true);
}

Status HouseAds::showRewardedVideo(const Component& placement, std::function<void(bool)> finished) {
    return showFullScreen(AdKind::RewardedVideo, placement, {}, std::move(finished), true);
}

Status HouseAds::initialize(const std::string& gameId, bool testMode) {
    if (gameId.empty()) return fail("the ads identifier is not configured");
    loadCatalogue();
    if (catalogue_.empty()) return fail("the house catalogue holds no ads");
    engineReady_ = true;
    world_.log().info(str("ads: engine ads ready for \"", gameId, "\"", testMode ? " (test mode)" : ""));
    return {};
}

Status HouseAds::show(const Component& placement) {
    return showFullScreen(AdKind::EngineAd, placement, {}, {}, false);
}

Status HouseAds::showFullScreen(AdKind kind, const Component& placement, std::function<void()> closed,
                                std::function<void(bool)> finished, bool needsMediation) {
    if (std::string why = refusal(kind, needsMediation); !why.empty()) return answer(kind, nullptr, why);
    // The catalogue holds no EngineAd entries, so the engine's request borrows an interstitial.
    const HouseAd* ad = pick(kind == AdKind::EngineAd ? AdKind::Interstitial : kind);
    FullScreen f;
    f.ad = *ad;
    // The copy takes the kind that was asked for, because tick, secondsLeft and the view decide by
    // it whether there is a viewing to count down.
    f.ad.kind = kind;
    f.placement = Ref<Component>(const_cast<Component*>(&placement));
    // An ad of 15 seconds opened at 100 ends at 115 on the unscaled clock, whatever the game's
    // time scale is.
    f.endsAt = world_.time().unscaledTime + ad->seconds;
    f.closed = std::move(closed);
    f.finished = std::move(finished);
    full_ = std::move(f);
    ensureView();
    return answer(kind, ad, {});
}

float HouseAds::secondsLeft() const {
    if (!full_ || full_->ad.kind != AdKind::RewardedVideo) return 0;
    return static_cast<float>(std::max(0.0, full_->endsAt - world_.time().unscaledTime));
}

// Only a rewarded video ends by itself; the other kinds wait for Close. The placement is checked
// first, so a video whose placement has gone earns nothing even if its time is up in the same
// frame.
void HouseAds::tick() {
    if (!full_) return;
    if (AdsServices::gone(full_->placement)) {
        // The placement went away while its ad was up: take the ad down; nobody is left to tell.
        world_.log().info(str("ads: the ", adKindName(full_->ad.kind), " \"", full_->ad.name,
                              "\" was taken down: its placement is gone"));
        full_.reset();
        return;
    }
    if (full_->ad.kind == AdKind::RewardedVideo && world_.time().unscaledTime >= full_->endsAt)
        endFullScreen(true);
}

// A Close that arrives at or after the end time, before tick has seen it, still counts as a full
// viewing.
void HouseAds::closeFullScreen() {
    if (!full_) return;
    const bool complete =
        full_->ad.kind == AdKind::RewardedVideo && world_.time().unscaledTime >= full_->endsAt;
    endFullScreen(complete);
}

void HouseAds::endFullScreen(bool completed) {
    FullScreen f = std::move(*full_);
    // Emptied before the callbacks are posted, so a callback that asks for another full-screen ad
    // isn't refused because of this one.
    full_.reset();
    AdsServices& services = world_.system<AdsServices>();
    if (AdsServices::gone(f.placement)) return;
    Component* placement = f.placement.get();
    if (f.closed) services.post(*placement, std::move(f.closed));
    if (f.finished) services.post(*placement, [done = std::move(f.finished), completed] { done(completed); });
}

// The view is made when the first ad is shown and then kept, so later ads reuse it, also after a
// scene load.
void HouseAds::ensureView() {
    if (view_) return;
    GameObject* o = world_.createObject("HouseAds");
    o->dontDestroyOnLoad = true;
    o->AddComponent<HouseAdView>();
    view_ = Ref<GameObject>(o);
}

}  // namespace sk
