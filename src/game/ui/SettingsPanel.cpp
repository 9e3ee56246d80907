// The settings screen: found by Settings, filled when it starts, the slider's number kept beside it.
#include "game/ui/SettingsPanel.h"

#include "game/ui/Settings.h"
#include "platform/core/Content.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Slider.h"
#include "platform/gui/Text.h"

namespace sk {

void SettingsPanel::Deserialize(Fields& f) {
    f.getComponentRef("QualityLevel", QualityLevel);
    f.getComponentRef("Sensitivity", Sensitivity);
    f.getComponentRef("SensitivityValue", SensitivityValue);
}

void SettingsPanel::Awake() {
    instance.in(world()) = Ref<SettingsPanel>(this);
}

void SettingsPanel::Start() {
    if (Settings* s = Settings::of(world())) s->show();
}

void SettingsPanel::Update() {
    // What the slider stands at now, dragged or not, with one decimal.
    if (Text* t = SensitivityValue.get())
        if (const Slider* s = Sensitivity.get()) t->text = fixed(s->value(), 1);
}

void SettingsPanel::OnDestroy() {
    if (instance.in(world()).get() == this) instance.in(world()) = Ref<SettingsPanel>();
}

}  // namespace sk
