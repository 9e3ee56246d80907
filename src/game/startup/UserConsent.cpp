// The ad consent panel.
#include "game/startup/UserConsent.h"

#include "game/accounts/StoredKeys.h"
#include "platform/ads/AdsServices.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/store/PlayerPrefs.h"
#include "platform/web/Application.h"

namespace sk {

void UserConsent::Deserialize(Fields& f) {
    f.get("policy", policy);
}

void UserConsent::Awake() {
    onMessage("PrivacyPolicy", &UserConsent::PrivacyPolicy);
    onMessage("OkPersonalized", &UserConsent::OkPersonalized);
    onMessage("OkRandom", &UserConsent::OkRandom);
}

void UserConsent::OnEnable() {
    if (world().system<PlayerPrefs>().getInt(StoredKeys::UserConsent) != 0) gameObject()->SetActive(false);
}

void UserConsent::PrivacyPolicy() {
    // A refusal is logged by the application; the panel stays for the answer.
    (void)world().system<Application>().openURL(policy);
}

void UserConsent::OkPersonalized() {
    answer(true);
}

void UserConsent::OkRandom() {
    answer(false);
}

void UserConsent::answer(bool personalised) {
    AdsMediation& ads = world().system<AdsServices>().mediation();
    // The service knows the answer before it starts, so its first request already follows it.
    ads.setUserConsent(personalised);
    ads.initialize();
    gameObject()->SetActive(false);
    world().system<PlayerPrefs>().setInt(StoredKeys::UserConsent, 1);
}

}  // namespace sk
