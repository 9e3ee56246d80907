// loadScene: button operations that load a scene by name and show a bottom banner.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Result.h"

namespace sk {

class loadScene : public Component {
public:
    SK_COMPONENT(loadScene)

    void Awake() override;
    // False (logged) when there is no scene of that name.
    bool loadNextScene(const std::string& name);
    // A smart banner at the bottom through the mediation service; the answer says why when none is shown.
    Status showBannerr();
};

}  // namespace sk
