// Scene and banner buttons.
#include "game/startup/loadScene.h"

#include "platform/ads/AdsServices.h"
#include "platform/core/SceneManager.h"
#include "platform/core/World.h"

namespace sk {

// Connects two button messages to scene loading and the banner. "loadNextScene" needs a string
// argument, the scene's name; another kind is reported and nothing is loaded. "showBannerr"
// ignores its argument.
void loadScene::Awake() {
    onMessage("loadNextScene", [this](const MessageArg& a) {
        std::string name;
        if (!messageArgAs<std::string>(a, name)) {
            messageKindMismatch("loadNextScene", a);
            return;
        }
        (void)loadNextScene(name);
    });
    // The message name has a double r, and a sender must spell it the same way.
    onMessage("showBannerr", [this](const MessageArg&) { (void)showBannerr(); });
}

bool loadScene::loadNextScene(const std::string& name) {
    return world().scenes().loadScene(name);
}

Status loadScene::showBannerr() {
    return world().system<AdsServices>().mediation().showBanner(BannerPosition::Bottom,
                                                                BannerType::SmartBanner);
}

}  // namespace sk
