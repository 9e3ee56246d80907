// PrivacyGDPR: the privacy screen. Once the player has agreed it is skipped without being drawn; before,
// it shows the product name and waits for "Agree", which is stored only when the next scene exists.
#pragma once

#include <string>

#include "platform/core/Component.h"

namespace sk {

class Text;

class PrivacyGDPR : public Component {
public:
    SK_COMPONENT(PrivacyGDPR)

    Ref<Text> GameName;  // shows the product name (scene data)
    std::string URL;     // the privacy page (configuration)
    std::string Scene;   // loaded once the player has agreed

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;

    void CheckPrivacy();
    // False (and nothing stored) when `Scene` names no scene: the player must not be stuck on a screen
    // that will never load.
    bool Agree();
};

}  // namespace sk
