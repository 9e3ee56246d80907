// The control switch of the local character, stepped with the physics.
#include "game/match/EnableHelper.h"

#include "game/player/FPSMouseLook.h"
#include "game/player/FPScontroller.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"

namespace sk {

// Each physics step compares the tagged reference object with the local character's movement,
// weapons and looks, and switches them to match. Awake fills in the components that were not
// assigned, Start finds the reference, and FixedUpdate does the switching. A missing reference
// counts as an inactive one, so the controls stay off until one is found.
void EnableHelper::Deserialize(Fields& f) {
    f.getComponentRef("fpsController", fpsController);
}

void EnableHelper::Awake() {
    if (!fpsController) fpsController = GetComponent<FPScontroller>();
    // The character's two looks (body yaw and view pitch) stop and go with the control.
    if (!mouseLook1 && !mouseLook2) {
        auto looks = GetComponentsInChildren<FPSMouseLook>(true);
        // Both looks are set or neither: with any other number found they stay empty and the look
        // steps below are skipped.
        if (looks.size() == 2) {
            mouseLook1 = looks[0];
            mouseLook2 = looks[1];
        }
    }
}

void EnableHelper::Start() {
    enablerReferenceObject = world().findWithTag("EnableHelper");
}

void EnableHelper::FixedUpdate() {
    // Asked anew each step, because the selected weapon can change; without the callback the
    // weapon steps do nothing.
    Component* weapon = selectedWeapon ? selectedWeapon() : nullptr;
    GameObject* reference = enablerReferenceObject.get();
    if (reference && reference->activeInHierarchy()) {
        if (fpsController && !fpsController->canControl) fpsController->canControl = true;
        // The pair is switched only when both are off. If just one is off, the state is left as it
        // is.
        if (weaponManager && !weaponManager->enabled() && weapon && !weapon->enabled()) {
            weaponManager->setEnabled(true);
            weapon->setEnabled(true);
        }
        if (mouseLook1 && mouseLook2 && !mouseLook1->enabled() && !mouseLook2->enabled()) {
            mouseLook1->setEnabled(true);
            mouseLook2->setEnabled(true);
        }
    } else {
        if (fpsController && fpsController->canControl) fpsController->canControl = false;
        if (weaponManager && weaponManager->enabled() && weapon && weapon->enabled()) {
            // The reverse of the order used for switching on: the weapon goes first, then its
            // manager.
            weapon->setEnabled(false);
            weaponManager->setEnabled(false);
        }
        if (mouseLook1 && mouseLook2 && mouseLook1->enabled() && mouseLook2->enabled()) {
            mouseLook1->setEnabled(false);
            mouseLook2->setEnabled(false);
        }
    }
    // The reference went away (a scene change): adopt the next active one.
    if (!reference)
        if (GameObject* found = world().findWithTag("EnableHelper")) enablerReferenceObject = found;
}

}  // namespace sk
