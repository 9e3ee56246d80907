// Mouse look for a character: yaw on the root, pitch on the view.
#include "game/bots/LookFromMouse.h"

#include "game/player/FPScontroller.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"

namespace sk {

void LookFromMouse::Deserialize(Fields& f) {
    f.get("sensitivityX", sensitivityX);
    f.get("sensitivityY", sensitivityY);
    f.get("minimumY", minimumY);
    f.get("maximumY", maximumY);
    f.getRef("view", view);
}

void LookFromMouse::Awake() {
    onMessage("Recoil", &LookFromMouse::Recoil);
}

void LookFromMouse::Start() {
    // A view set in the content wins; the movement controller's look object is only the fallback.
    if (!view.get())
        if (auto* motor = GetComponent<FPScontroller>(); motor && motor->lookObj.get())
            view = motor->lookObj->transform();
}

void LookFromMouse::Update() {
    // While the game is paused the look axes must not turn the character.
    if (time().timeScale < 0.01f) return;
    const float yaw = TouchInput::GetAxis("Mouse X") * sensitivityX;
    if (yaw != 0) transform()->Rotate(Vec3::up, yaw, Space::World);
    // The limits apply to the stored angle: at 55 degrees, an axis value of 1 with sensitivity 10
    // gives 65, held at 60.
    rotationY = Mathf::Clamp(rotationY + TouchInput::GetAxis("Mouse Y") * sensitivityY, minimumY, maximumY);
    if (Transform* v = view.get()) v->localRotation = Quat::Euler(-rotationY, 0, 0);
}

void LookFromMouse::Recoil(float degrees) {
    // Changes the stored angle only; the next unpaused Update() tilts the view.
    rotationY = Mathf::Clamp(rotationY + degrees, minimumY, maximumY);
}

}  // namespace sk
