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

// Adds thirteen component types to the registry passed in; no component is created here. Each call
// gives only the type, without a name string, so what the registry needs to know comes from the
// class itself. A further start-up component needs both its header among the includes above and a
// line in this function, or this function will not register it.
void registerStartupComponents(ComponentRegistry& registry) {
    registry.add<logo>();
    registry.add<VersionChecker>();
    registry.add<UserConsent>();
    registry.add<PrivacyGDPR>();
    registry.add<loadScene>();
    registry.add<bannerPlacement>();
    registry.add<Interstitial>();
    registry.add<rewardedVideo>();
    registry.add<AdsInitializer>();
    registry.add<OpenLinkAndQuit>();
    registry.add<LinkMobile>();
    registry.add<ApplicationManager>();
    registry.add<QuitOnEscapeOrBack>();
}

}  // namespace sk
