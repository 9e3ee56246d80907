// UserConsent: the ad consent panel. It is shown only until the player has answered (either way); the
// answer goes to the mediation service, which keeps it, and "UserConsent" = 1 records that it was given.
#pragma once

#include <string>

#include "platform/core/Component.h"

namespace sk {

class UserConsent : public Component {
public:
    SK_COMPONENT(UserConsent)

    // Address of the privacy policy page (configuration).
    std::string policy;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void OnEnable() override;

    void PrivacyPolicy();
    void OkPersonalized();
    void OkRandom();

private:
    void answer(bool personalised);
};

}  // namespace sk
