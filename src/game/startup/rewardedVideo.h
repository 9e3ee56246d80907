// rewardedVideo: the button that asks for a rewarded video. Its end is logged: "Give reward" when it was
// watched to the end, "Ad skipped -> no reward for you" otherwise; a video that was not shown logs why.
// No reward is granted.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Result.h"

namespace sk {

class rewardedVideo : public Component {
public:
    SK_COMPONENT(rewardedVideo)
    static constexpr const char* kReward = "Give reward";
    static constexpr const char* kSkipped = "Ad skipped -> no reward for you";

    void Awake() override;
    Status ShowRewardedVideo();
};

}  // namespace sk
