// The world's ads services, the stored consent answer and the delivery of ad callbacks.
#include "platform/ads/AdsServices.h"

#include "platform/ads/HouseAds.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/store/PlayerPrefs.h"

namespace sk {

// Hands out one world's ads services, keeps the consent answer in PlayerPrefs and delivers ad
// callbacks in a later frame. Unless others were installed, the mediation and engine services are
// the same HouseAds object, made on first request. post() queues a callback with its placement and
// frame number; beforeUpdate() runs the entries from earlier frames and drops those whose
// placement is gone.
const char* adKindName(AdKind kind) {
    switch (kind) {
        case AdKind::Banner:
            return "banner";
        case AdKind::Interstitial:
            return "interstitial";
        case AdKind::RewardedVideo:
            return "rewarded video";
        case AdKind::EngineAd:
            return "engine ad";
    }
    return "ad";
}

AdsServices::AdsServices(World& world) : world_(world) {}

AdsServices::~AdsServices() = default;

HouseAds& AdsServices::house() {
    if (!house_) house_ = std::make_shared<HouseAds>(world_);
    return *house_;
}

AdsMediation& AdsServices::mediation() {
    if (!mediation_) {
        // Called for its side effect: house_ must be filled before it is copied, or mediation_
        // would stay null and be dereferenced below.
        house();
        mediation_ = house_;
    }
    return *mediation_;
}

EngineAds& AdsServices::engineAds() {
    if (!engineAds_) {
        house();
        engineAds_ = house_;
    }
    return *engineAds_;
}

AdConsent AdsServices::storedConsent() const {
    PlayerPrefs& prefs = world_.system<PlayerPrefs>();
    switch (prefs.getInt(kConsentKey, 0)) {
        case 1:
            return AdConsent::Refused;
        case 2:
            return AdConsent::Granted;
        default:
            return AdConsent::Unknown;
    }
}

void AdsServices::storeConsent(bool personalised) {
    world_.system<PlayerPrefs>().setInt(kConsentKey, personalised ? 2 : 1);
}

void AdsServices::post(const Component& placement, std::function<void()> callback) {
    pending_.push_back({Ref<Component>(const_cast<Component*>(&placement)),
                        static_cast<uint64_t>(world_.time().frameCount), std::move(callback)});
}

bool AdsServices::gone(const Ref<Component>& placement) {
    const Component* c = placement.get();
    return !c || !c->gameObject() || c->gameObject()->destroying();
}

void AdsServices::beforeUpdate() {
    if (pending_.empty()) return;
    const auto frame = static_cast<uint64_t>(world_.time().frameCount);
    // A callback may post another; that one waits for a later frame.
    std::vector<Pending> due;
    std::vector<Pending> later;
    for (Pending& p : pending_)
        (p.postedInFrame < frame ? due : later).push_back(std::move(p));
    // Replaced before any callback runs, so a post() from inside one appends to the new list and
    // not to the vector being walked.
    pending_ = std::move(later);
    for (Pending& p : due) {
        // Checked just before each call, since an earlier callback in this loop may have destroyed
        // the placement.
        if (gone(p.placement)) {
            world_.log().info("ads: a callback was dropped: its placement is gone");
            continue;
        }
        p.callback();
    }
}

}  // namespace sk
