// CharacterAnimation: the owner's choice of third-person animations, as four names that the character's
// stream carries to the remote copies (movement clip, upper-body clip, weapon, movement type).
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Content.h"

namespace sk {

class CharacterAnimation : public Component {
public:
    const char* typeName() const override { return "CharacterAnimation"; }

    // Template data: the four names' starting values.
    void Deserialize(Fields& f) override {
        f.get("animationSyncHelper", animationSyncHelper);
        f.get("animationForHands", animationForHands);
        f.get("activeWeapon", activeWeapon);
        f.get("animationType", animationType);
    }

    std::string animationSyncHelper;         // movement animation being played
    std::string animationForHands = "Null";  // upper-body animation, "Null" for none
    std::string activeWeapon;                // selected weapon's name
    std::string animationType = "Walking";   // "Walking", "Running", "Crouch" or "Prone"
};

}  // namespace sk
