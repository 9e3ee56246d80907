// HouseAdView: draws the house ads that are up (a banner strip, a full-screen ad with its Close button) and
// moves a full viewing on each frame. The provider puts it on an object of its own that survives loads.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class HouseAdView : public Component {
public:
    SK_COMPONENT(HouseAdView)
    static constexpr float kBannerHeight = 50;

    void Update() override;
    void OnGUI() override;
};

}  // namespace sk
