// CharacterAnimation: the owner's choice of third-person animations, as four names that the character's
// stream carries to the remote copies (movement clip, upper-body clip, weapon, movement type). The
// movement clip follows the stance, the ground and the movement - from the keys or, for a touch stick
// and the computer players, from the movement axes - and the upper-body clip follows the weapon held.
// The names are chosen whether or not the owner's own body has the clips; a clip the body lacks is
// only not played here.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"

namespace sk {

class FPScontroller;
class WeaponManager;

class CharacterAnimation : public Component {
    SK_COMPONENT(CharacterAnimation)

public:
    enum class Action : int { Stand = 0, Crouch = 1, Prone = 2, Fire = 3, Reload = 4 };

    // The clip set, by clip name; each defaults to its own field name.
    struct animations {
        std::string reload = "reload", fireStill = "fireStill", knifeHit = "knifeHit",
                    throwNade = "throwNade", jumpPose = "jumpPose", stayIdle = "stayIdle",
                    crouchIdle = "crouchIdle", proneIdle = "proneIdle", walkFront = "walkFront",
                    walkBack = "walkBack", walkLeft = "walkLeft", walkRight = "walkRight",
                    runFront = "runFront", crouchFront = "crouchFront", crouchLeft = "crouchLeft",
                    crouchRight = "crouchRight", crouchBack = "crouchBack", proneFront = "proneFront",
                    proneLeft = "proneLeft", proneRight = "proneRight", proneBack = "proneBack",
                    pistolIdle = "pistolIdle", knifeIdle = "knifeIdle", gunIdle = "gunIdle";
    };

    // What the choice reads: the stance and ground flags of the movement controller and the direction
    // asked for (keys or axes).
    struct Pose {
        bool crouch = false, prone = false, grounded = true, walking = false, running = false;
        bool w = false, a = false, s = false, d = false;
    };
    struct Choice {
        Action action = Action::Stand;
        const std::string* clip = nullptr;  // null: keep what plays
        const char* type = nullptr;         // null: keep the movement type
    };
    static Choice choose(const animations& set, const Pose& pose);

    void Deserialize(Fields& f) override;
    void Start() override;
    void LateUpdate() override;

    std::string animationSyncHelper;         // movement animation being played
    std::string animationForHands = "Null";  // upper-body animation, "Null" for none
    std::string activeWeapon;                // selected weapon's name
    std::string animationType = "Walking";   // "Walking", "Running", "Crouch" or "Prone"
    Ref<WeaponManager> weaponManager;
    Action action = Action::Stand;
    animations Animations;
    // The weapons by weaponName that are held with both hands, held in one, or are knives and grenades.
    std::vector<std::string> twoHandedWeapons, pistols, knivesNades;
    Ref<FPScontroller> fpsController;

private:
    void chooseHands();
    Pose readPose() const;
};

}  // namespace sk
