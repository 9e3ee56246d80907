// The banner placement.
#include "game/startup/bannerPlacement.h"

#include "platform/ads/AdsServices.h"
#include "platform/core/World.h"

namespace sk {

void bannerPlacement::Awake() {
    world().system<AdsServices>().mediation().initialize();
}

// Waiting in Update rather than deciding once at start: the consent panel may be answered after this
// placement started, and the banner then follows the answer.
void bannerPlacement::Update() {
    if (asked_) return;
    AdsServices& ads = world().system<AdsServices>();
    if (!ads.consentAnswered()) return;
    asked_ = true;
    AdsMediation& m = ads.mediation();
    if (!m.isBannerAvailable()) {
        log().info("banner: none available");
        return;
    }
    shown_ = m.showBanner(BannerPosition::Bottom, BannerType::SmartBanner).ok();
}

void bannerPlacement::OnDestroy() {
    if (shown_) world().system<AdsServices>().mediation().hideBanner();
}

}  // namespace sk
