// The settings screens' controls.
#include "game/ui/SettingsModifier.h"

#include "game/ui/Settings.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/gui/Slider.h"

namespace sk {

// Turns pointer events on a single control into calls on the world's Settings. Deserialize fixes
// which action the control stands for, and OnPointerClick switches on it. The slider kind also
// answers the pointer entering and leaving, and all three events end in storeSlider. In a world
// without Settings the events do nothing.
void SettingsModifier::Deserialize(Fields& f) {
    // Starts from the current type, so an absent key leaves the default in place.
    int t = static_cast<int>(type);
    if (!f.get("modifierType", t)) return;
    // The range is checked on the plain int before the cast, so 5 or -1 is reported and the old
    // type stays. The bound is the last enumerator: a type added after it must move the bound too.
    if (t < 0 || t > static_cast<int>(SettingsModifierType::SetStyleZQSD)) {
        f.error("modifierType", "must be 0 (PrevQual) to 4 (SetStyleZQSD)");
        return;
    }
    type = static_cast<SettingsModifierType>(t);
}

void SettingsModifier::OnPointerClick() {
    Settings* s = Settings::of(world());
    if (!s) return;
    switch (type) {
        case SettingsModifierType::PrevQual:
            s->SetPreviousQualityLevel();
            break;
        case SettingsModifierType::NextQual:
            s->SetNextQualityLevel();
            break;
        case SettingsModifierType::SetSensitivity:
            storeSlider();
            break;
        case SettingsModifierType::SetStyleWASD:
            s->UpdateKeyboardStyle(KeyboardStyle::wasd);
            break;
        case SettingsModifierType::SetStyleZQSD:
            s->UpdateKeyboardStyle(KeyboardStyle::zqsd);
            break;
    }
}

void SettingsModifier::OnPointerEnter() {
    if (type == SettingsModifierType::SetSensitivity) storeSlider();
}

void SettingsModifier::OnPointerExit() {
    if (type == SettingsModifierType::SetSensitivity) storeSlider();
}

// Compares with the player's choice, not with the live look value, which is 0 while he drives.
void SettingsModifier::storeSlider() {
    Settings* s = Settings::of(world());
    const Slider* slider = GetComponent<Slider>();
    if (!s || !slider) return;
    // Hovering over the slider without moving it stores nothing new.
    if (slider->value() == s->OriginalSensitivity) return;
    s->UpdateSensitivity(slider->value());
}

}  // namespace sk
