// SettingsPanel: the settings screen of a scene (the lobby's or the match's): the quality level's name,
// the look-sensitivity slider and the number beside it. Settings fills it; its controls carry a
// SettingsModifier each. One per scene.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class Slider;
class Text;

class SettingsPanel : public Component {
public:
    SK_COMPONENT(SettingsPanel)

    static inline WorldStatic<Ref<SettingsPanel>> instance;

    // Template data: "QualityLevel" (text), "Sensitivity" (slider), "SensitivityValue" (text), paths
    // below the panel's template root.
    Ref<Text> QualityLevel;
    Ref<Slider> Sensitivity;
    Ref<Text> SensitivityValue;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
};

}  // namespace sk
