// SettingsModifier: one control of a settings screen. A click runs its type's action on Settings; the
// sensitivity slider also stores its value when the pointer enters or leaves it, so that a drag and
// release is kept wherever the button comes up.
#pragma once

#include "platform/core/Component.h"
#include "platform/gui/PointerHandler.h"

namespace sk {

enum class SettingsModifierType {
    PrevQual = 0,
    NextQual = 1,
    SetSensitivity = 2,
    SetStyleWASD = 3,
    SetStyleZQSD = 4
};

class SettingsModifier : public Component, public PointerHandler {
public:
    SK_COMPONENT(SettingsModifier)

    // Template data: "modifierType" (0..4, as above; the key "type" names the component itself).
    SettingsModifierType type = SettingsModifierType::PrevQual;

    void Deserialize(Fields& f) override;
    void OnPointerClick() override;
    void OnPointerEnter() override;
    void OnPointerExit() override;

private:
    void storeSlider();
};

}  // namespace sk
