// The rewarded video button.
#include "game/startup/rewardedVideo.h"

#include "platform/ads/AdsServices.h"
#include "platform/core/World.h"

namespace sk {

void rewardedVideo::Awake() {
    onMessage("ShowRewardedVideo", [this](const MessageArg&) { (void)ShowRewardedVideo(); });
}

Status rewardedVideo::ShowRewardedVideo() {
    AdsServices& ads = world().system<AdsServices>();
    // Asked for only after the consent answer; the service says so too, but the reason is clearer here.
    if (!ads.consentAnswered()) {
        log().info("rewarded video not shown: the player has not answered the ad consent question");
        return fail("rewarded video not shown: the player has not answered the ad consent question");
    }
    ads.mediation().initialize();
    Status s = ads.mediation().showRewardedVideo(
        *this, [this](bool completed) { log().info(completed ? kReward : kSkipped); });
    if (!s) log().info(s.error());
    return s;
}

}  // namespace sk
