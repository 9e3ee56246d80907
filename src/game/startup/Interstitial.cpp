// The interstitial placement.
#include "game/startup/Interstitial.h"

#include "platform/ads/AdsServices.h"
#include "platform/core/World.h"

namespace sk {

void Interstitial::Awake() {
    world().system<AdsServices>().mediation().initialize();
}

void Interstitial::Update() {
    if (asked_) return;
    AdsServices& ads = world().system<AdsServices>();
    if (!ads.consentAnswered()) return;
    asked_ = true;
    // A refusal is logged with its reason by the service; nothing else follows it.
    (void)ads.mediation().showInterstitial(*this, [this] {
        ++closed_;
        log().info(kClosed);
    });
}

}  // namespace sk
