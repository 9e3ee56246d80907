// Mouse look: yaw on the body, pitch on the look pivot, both from the settings' sensitivity.
#include "game/player/FPSMouseLook.h"

#include <cmath>

#include "game/match/RoomMultiplayerMenu.h"
#include "game/ui/Settings.h"
#include "game/weapons/WeaponManager.h"
#include "game/weapons/WeaponScript.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"

namespace sk {

namespace {

float lookAxis(const Input& input, const char* name) {
    const float v = input.touchAxis(name);
    return std::isfinite(v) ? v : 0.0f;  // a broken source must not poison the view for good
}

}  // namespace

void FPSMouseLook::Deserialize(Fields& f) {
    int a = static_cast<int>(axes);
    if (f.get("axes", a)) {
        // The number is checked before the cast because Update() has no default case: a value
        // outside 0 to 2 would match no branch and the view would not turn.
        if (a >= 0 && a <= 2)
            axes = static_cast<RotationAxes>(a);
        else
            f.error("axes", "expected 0 (MouseXAndY), 1 (MouseX) or 2 (MouseY)");
    }
    f.get("minimumY", minimumY);
    f.get("maximumY", maximumY);
}

void FPSMouseLook::Awake() {
    onMessage("Recoil", &FPSMouseLook::Recoil);
    rotationX = transform()->localEulerAngles().y;
}

void FPSMouseLook::Update() {
    // While time is practically stopped the view is frozen, and the weapon lookup and sensitivity
    // below are not refreshed either.
    if (time().timeScale < 0.01f) return;
    const float s = Settings::lookSensitivity(world());
    const float mx = lookAxis(input(), "Mouse X"), my = lookAxis(input(), "Mouse Y");
    switch (axes) {
        case RotationAxes::MouseX:
            transform()->Rotate(Vec3::up, mx * s, Space::Self);
            break;
        case RotationAxes::MouseXAndY:
            // Yaw is read back from the transform each frame, so a turn made by other code is
            // kept. Pitch lives in rotationY instead, which is what lets it be clamped.
            rotationX = transform()->localEulerAngles().y + mx * s;
            rotationY = Mathf::Clamp(rotationY + my * s, minimumY, maximumY);
            transform()->localRotation = Quat::Euler(-rotationY, rotationX, 0);
            break;
        case RotationAxes::MouseY:
            // The clamp also catches what Recoil() added since the last update: at 79 with 3 more
            // to add, the result is 80 under the default limit. The sign flips in the next line
            // because positive rotationY looks up.
            rotationY = Mathf::Clamp(rotationY + my * s, minimumY, maximumY);
            transform()->localRotation = Quat::Euler(-rotationY, transform()->localEulerAngles().y, 0);
            break;
    }

    // Retried on each update until a manager turns up.
    if (!weapManager.get())
        weapManager = transform()->root()->gameObject()->GetComponentInChildren<WeaponManager>(true);
    WeaponManager* manager = weapManager.get();
    WeaponScript* selected = manager ? manager->SelectedWeapon.get() : nullptr;
    weapScript = selected;  // follows a switch at once, so the aimed quarter reads the weapon in hand
    const float sens = RoomMultiplayerMenu::sens.in(world());
    // A match sensitivity of 8 is stored as 2 while aiming.
    sensitivity = weapScript.get() && weapScript->aimed ? sens / 4 : sens;
}

void FPSMouseLook::Recoil(float amount) {
    // Only the modes that tilt read rotationY, so in MouseX mode a recoil has no visible effect.
    if (std::isfinite(amount)) rotationY += amount;
}

}  // namespace sk
