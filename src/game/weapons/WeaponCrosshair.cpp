// The crosshair's gap and its four bars.
#include "game/weapons/WeaponCrosshair.h"

#include <cmath>

#include "game/player/FPScontroller.h"
#include "game/vehicles/VehicleDetector.h"
#include "game/weapons/WeaponManager.h"
#include "game/weapons/WeaponScript.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/input/Input.h"

namespace sk {

// Keeps one number, the crosshair's gap in pixels, up to date and draws four bars around it.
// Update finds the selected weapon through WeaponManager, compares its shot counter with the last
// frame's, and moves distance towards a target that depends on firing and walking. OnGUI then asks
// shown whether to draw and bars where to draw. Both only read what Update left behind, so the gap
// is the same however often the GUI is drawn between two updates.
void WeaponCrosshair::Deserialize(Fields& f) {
    f.get("crosshairTexture", crosshairTexture);
    f.get("length", length);
    f.get("width", width);
    f.get("dynamicCrosshair", dynamicCrosshair);
    f.get("crosshairResponce", crosshairResponce);
    f.get("defaultDistance", defaultDistance);
    f.get("smooth", smooth);
}

void WeaponCrosshair::Awake() {
    motor = GetComponent<FPScontroller>();
    distance = defaultDistance;
}

void WeaponCrosshair::Update() {
    if (!weaponManager.get())
        weaponManager = transform()->root()->gameObject()->GetComponentInChildren<WeaponManager>(true);
    if (WeaponManager* m = weaponManager.get(); m && m->SelectedWeapon.get()) {
        // A newly selected weapon brings its own shot counter. Taking it as the baseline keeps the
        // difference between two weapons' counters from looking like a shot.
        if (weaponScript.get() != m->SelectedWeapon.get()) lastShots_ = m->SelectedWeapon->shotsFired;
        weaponScript = m->SelectedWeapon;
    }
    if (time().timeScale < 0.01f) return;
    WeaponScript* w = weaponScript.get();
    // Shots since the last frame: the kick follows a shot that was fired, not a click the weapon
    // refused (empty, reloading, between shots).
    const int shots = w ? w->shotsFired : 0;
    // lastShots_ starts at -1, so a counter that was never sampled cannot count as a shot.
    const bool shot = w && lastShots_ >= 0 && shots > lastShots_;
    lastShots_ = shots;

    if (!dynamicCrosshair) {
        distance = defaultDistance;
    } else {
        const bool press = input().touchMouseButtonDown(0);
        // The share of the remaining way covered this frame: 0.03 s with smooth 0.3 gives 0.1. A
        // smooth of 0 would divide by zero, so it jumps straight to the target.
        const float t = smooth > 0 ? Mathf::Clamp01(time().deltaTime / smooth) : 1.0f;
        if (w && (press || shot || w->fire)) {
            if (w->singleFire) {
                if (shot) {
                    // The limit is tested before the step is added, so the gap can pass it once.
                    // With a step of 60 the limit is 240: a gap of 220 still grows to 280, and
                    // then no further until it has eased back below 240.
                    if (distance < 4 * crosshairResponce) distance += crosshairResponce;
                } else {
                    distance = Mathf::Lerp(distance, defaultDistance, t);
                }
            } else {
                // An automatic has no kick per shot. The gap is drawn to a fixed width, 120 for a
                // step of 60, while it fires with bullets left.
                const float target = w->fire && !w->noBullets ? 2 * crosshairResponce : defaultDistance;
                distance = Mathf::Lerp(distance, target, t);
            }
        } else {
            const FPScontroller* m = motor.get();
            // Faster movement opens the gap further: at speed 5 with a step of 60 the target is
            // 70.
            const float target = m && m->Walking
                                     ? crosshairResponce + 2 * Vec3::Magnitude(m->movement.velocity)
                                     : defaultDistance;
            distance = Mathf::Lerp(distance, target, t);
        }
    }
    if (!std::isfinite(distance)) distance = defaultDistance;  // a broken velocity must not lose the gap
    // Without a weapon the flag keeps its last value.
    if (w) crosshair = !w->aimed;
}

// The gap is measured between the inner ends of opposite bars. On 1920 x 1080 with gap 40, length
// 15 and width 1, the left bar starts at 925 and ends at 940, and the right one starts at 980. The
// top bar starts at 505 and the bottom one at 560.
WeaponCrosshair::Bars WeaponCrosshair::bars(float W, float H) const {
    const float d = std::round(distance);
    Bars b{};
    const float cx = (W - width) / 2, cy = (H - width) / 2;
    b.x[0] = (W - d) / 2 - length, b.y[0] = cy, b.w[0] = length, b.h[0] = width;
    b.x[1] = (W + d) / 2, b.y[1] = cy, b.w[1] = length, b.h[1] = width;
    b.x[2] = cx, b.y[2] = (H - d) / 2 - length, b.w[2] = width, b.h[2] = length;
    b.x[3] = cx, b.y[3] = (H + d) / 2, b.w[3] = width, b.h[3] = length;
    // On whole pixels: a bar one pixel thick placed on a half pixel would be drawn as two grey ones.
    for (int i = 0; i < 4; ++i)
        b.x[i] = std::floor(b.x[i]), b.y[i] = std::floor(b.y[i]);
    return b;
}

bool WeaponCrosshair::shown(float H) const {
    if (VehicleDetector* d = VehicleDetector::instance.in(world()).get(); d && d->CurrentVehicle.get())
        return false;
    // A gap too wide for the screen hides the bars altogether: at height 300 the limit is 150.
    return crosshair && std::round(distance) <= std::floor(H / 2);
}

void WeaponCrosshair::OnGUI() {
    const float W = static_cast<float>(display().width()), H = static_cast<float>(display().height());
    if (!shown(H)) return;
    const Bars b = bars(W, H);
    for (int i = 0; i < 4; ++i)
        GUI::DrawTexture(Rect(b.x[i], b.y[i], b.w[i], b.h[i]), crosshairTexture);
}

}  // namespace sk
