// Look sensitivity and graphics quality: loading, clamping, showing and storing.
#include "game/ui/Settings.h"

#include <algorithm>
#include <cmath>

#include "game/accounts/StoredKeys.h"
#include "game/ui/SettingsPanel.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/Slider.h"
#include "platform/gui/Text.h"
#include "platform/store/PlayerPrefs.h"

namespace sk {

// Holds the look sensitivity and graphics quality for the whole session, with one instance per
// world. Awake keeps the first instance and loads the stored values; the panel's changes are then
// clamped, applied, shown and stored. The player's choice lives in OriginalSensitivity, while
// Sensitivity is the value in effect, which is 0 between SuspendSensitivity and
// RestoreSensitivity.
void Settings::Awake() {
    // The scene that comes back (the lobby after a match) brings its own: the first one stays.
    if (Settings* first = instance.in(world()).get(); first && first != this) {
        duplicate_ = true;
        world().destroy(this);
        return;
    }
    instance.in(world()) = this;
    if (gameObject()->parentObject() == nullptr) gameObject()->dontDestroyOnLoad = true;
    OnStart();
}

void Settings::OnDestroy() {
    // A duplicate never became the instance, so its end must leave the first one registered.
    if (!duplicate_ && instance.in(world()).get() == this) instance.in(world()) = nullptr;
}

void Settings::OnStart() {
    Load();
    setQuality(StoredKeys::readQuality(world().system<PlayerPrefs>()));
    show();
}

void Settings::Load() {
    OriginalSensitivity = StoredKeys::readSensitivity(world().system<PlayerPrefs>());
    // Loading during a suspension updates the choice but leaves the look still.
    if (!suspended_) Sensitivity = OriginalSensitivity;
}

void Settings::setQuality(int level) {
    // The display holds the level within the levels it has (a stored 0 is the lowest, not "absent").
    world().system<Display>().setQualityLevel(level, true);
}

void Settings::show() {
    // Set without notifying, so that showing the stored value does not count as a change made by
    // the player.
    if (SettingsPanel* panel = SettingsPanel::instance.in(world()).get())
        if (Slider* slider = panel->Sensitivity.get()) slider->setValueWithoutNotify(OriginalSensitivity);
    ApplyFeedback();
}

void Settings::ApplyFeedback() {
    SettingsPanel* panel = SettingsPanel::instance.in(world()).get();
    Text* text = panel ? panel->QualityLevel.get() : nullptr;
    if (!text) return;
    const Display& display = world().system<Display>();
    const auto& names = display.qualityNames();
    const int level = display.qualityLevel();
    // A level without a name is shown as its number: with three names, level 3 reads "3".
    text->text = level >= 0 && static_cast<size_t>(level) < names.size() ? names[static_cast<size_t>(level)]
                                                                         : str(level);
}

void Settings::SetNextQualityLevel() {
    Display& display = world().system<Display>();
    setQuality(display.qualityLevel() + 1);
    ApplyFeedback();
    // Reads the level back from the display instead of storing the requested one, since a step
    // past the highest level is held there.
    world().system<PlayerPrefs>().setInt(StoredKeys::Quality, display.qualityLevel());
}

void Settings::SetPreviousQualityLevel() {
    Display& display = world().system<Display>();
    setQuality(display.qualityLevel() - 1);
    ApplyFeedback();
    // Read back for the same reason: a step below the lowest level must not be stored as -1.
    world().system<PlayerPrefs>().setInt(StoredKeys::Quality, display.qualityLevel());
}

void Settings::UpdateSensitivity(float sens) {
    // Checked before the clamp, because std::clamp lets a NaN through and it would then be stored.
    if (!std::isfinite(sens)) {
        log().warning(str("Settings: refused the look sensitivity ", sens));
        return;
    }
    OriginalSensitivity = std::clamp(sens, kMinSensitivity, kMaxSensitivity);
    // Set while driving, the choice waits for the way out: the on-foot look stays still meanwhile.
    if (!suspended_) Sensitivity = OriginalSensitivity;
    world().system<PlayerPrefs>().setFloat(StoredKeys::Sensitivity, OriginalSensitivity);
}

void Settings::SuspendSensitivity() {
    suspended_ = true;
    Sensitivity = 0;
}

void Settings::RestoreSensitivity() {
    suspended_ = false;
    // Falls back to the default when no positive choice is held, so that the look never stays
    // frozen after a suspension.
    Sensitivity = OriginalSensitivity > 0 ? OriginalSensitivity : kDefaultSensitivity;
}

// Returns 0 during a suspension, so callers must accept 0 as "no turning"; the default applies
// only when no settings exist.
float Settings::lookSensitivity(World& world) {
    if (Settings* s = instance.in(world).get()) return s->Sensitivity;
    return kDefaultSensitivity;
}

}  // namespace sk
