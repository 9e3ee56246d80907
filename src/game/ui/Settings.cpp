// Look sensitivity: loading, clamping and storing.
#include "game/ui/Settings.h"

#include <algorithm>
#include <cmath>

#include "platform/core/World.h"
#include "platform/store/PlayerPrefs.h"

namespace sk {

namespace {

float sane(float sens) {
    if (!std::isfinite(sens) || sens == 0) return Settings::kDefaultSensitivity;
    return std::clamp(sens, Settings::kMinSensitivity, Settings::kMaxSensitivity);
}

}  // namespace

void Settings::Awake() {
    instance.in(world()) = this;
    Load();
}

void Settings::OnDestroy() {
    if (instance.in(world()).get() == this) instance.in(world()) = nullptr;
}

void Settings::Load() {
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    Sensitivity = OriginalSensitivity = sane(prefs.getFloat("sensitivity"));
}

void Settings::UpdateSensitivity(float sens) {
    Sensitivity = OriginalSensitivity = sane(sens);
    world().system<PlayerPrefs>().setFloat("sensitivity", Sensitivity);
}

void Settings::RestoreSensitivity() {
    Sensitivity = OriginalSensitivity > 0 ? OriginalSensitivity : kDefaultSensitivity;
}

float Settings::lookSensitivity(World& world) {
    if (Settings* s = instance.in(world).get()) return s->Sensitivity;
    return kDefaultSensitivity;
}

}  // namespace sk
