// The start-up screens' and ad placements' component types by name.
#include "game/startup/StartupComponents.h"

#include "game/startup/AdsInitializer.h"
#include "game/startup/ApplicationManager.h"
#include "game/startup/Interstitial.h"
#include "game/startup/LinkMobile.h"
#include "game/startup/OpenLinkAndQuit.h"
#include "game/startup/PrivacyGDPR.h"
#include "game/startup/QuitOnEscapeOrBack.h"
#include "game/startup/UserConsent.h"
#include "game/startup/VersionChecker.h"
#include "game/startup/bannerPlacement.h"
#include "game/startup/loadScene.h"
#include "game/startup/logo.h"
#include "game/startup/rewardedVideo.h"
#include "platform/core/Content.h"

namespace sk {

void registerStartupComponents(ComponentRegistry& registry) {
    registry.add<logo>("logo");
    registry.add<VersionChecker>("VersionChecker");
    registry.add<UserConsent>("UserConsent");
    registry.add<PrivacyGDPR>("PrivacyGDPR");
    registry.add<loadScene>("loadScene");
    registry.add<bannerPlacement>("bannerPlacement");
    registry.add<Interstitial>("Interstitial");
    registry.add<rewardedVideo>("rewardedVideo");
    registry.add<AdsInitializer>("AdsInitializer");
    registry.add<OpenLinkAndQuit>("OpenLinkAndQuit");
    registry.add<LinkMobile>("LinkMobile");
    registry.add<ApplicationManager>("ApplicationManager");
    registry.add<QuitOnEscapeOrBack>("QuitOnEscapeOrBack");
}

}  // namespace sk
