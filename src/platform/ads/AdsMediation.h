// AdsMediation: the ads mediation service as the game calls it - consent, banners, interstitials and
// rewarded videos. A request that cannot be served answers an error with the reason ("not shown"); it never
// pretends to have shown something. Callbacks run once, in a later frame, and only while the placement that
// asked still exists (AdsServices::post).
#pragma once

#include <functional>

#include "platform/ads/AdsTypes.h"
#include "platform/core/Result.h"

namespace sk {

class Component;

class AdsMediation {
public:
    virtual ~AdsMediation() = default;

    // Prepares the service; calling it again changes nothing.
    virtual void initialize() = 0;
    virtual bool initialized() const = 0;
    // Records the player's answer (kept by the platform in the world's store, so it survives a restart).
    virtual void setUserConsent(bool personalised) = 0;
    virtual AdConsent consent() const = 0;

    virtual bool isBannerAvailable() const = 0;
    virtual Status showBanner(BannerPosition position, BannerType type) = 0;
    virtual void hideBanner() = 0;
    virtual bool bannerShown() const = 0;
    // `closed` runs once the player has closed the interstitial.
    virtual Status showInterstitial(const Component& placement, std::function<void()> closed) = 0;
    // `finished` receives true only when the video was watched to its end.
    virtual Status showRewardedVideo(const Component& placement,
                                     std::function<void(bool completed)> finished) = 0;
};

}  // namespace sk
