// Interstitial: shows one interstitial once the player has answered the ad consent question, and logs
// "Interstitial closed -> Resume Game " when the player has closed it.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class Interstitial : public Component {
public:
    SK_COMPONENT(Interstitial)
    static constexpr const char* kClosed = "Interstitial closed -> Resume Game ";

    void Awake() override;
    void Update() override;

    bool asked() const { return asked_; }
    // How many times the close callback has run.
    int closedCount() const { return closed_; }

private:
    bool asked_ = false;
    int closed_ = 0;
};

}  // namespace sk
