// bannerPlacement: a smart banner at the bottom of the screen for as long as the component lives. The
// banner is asked for once the player has answered the ad consent question (never before), if one is
// available then; it is taken down when the component is destroyed.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class bannerPlacement : public Component {
public:
    SK_COMPONENT(bannerPlacement)

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    bool asked() const { return asked_; }

private:
    bool asked_ = false;
    bool shown_ = false;
};

}  // namespace sk
