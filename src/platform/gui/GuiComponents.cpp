// Component registration for the widget tree.
#include "platform/gui/GuiComponents.h"

#include "platform/core/Content.h"
#include "platform/gui/Button.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Image.h"
#include "platform/gui/InputField.h"
#include "platform/gui/Panel.h"
#include "platform/gui/ScrollContent.h"
#include "platform/gui/Slider.h"
#include "platform/gui/Text.h"
#include "platform/gui/TouchButton.h"
#include "platform/gui/TouchStick.h"

namespace sk {

// Binds each widget class to the string under which content asks for it. The strings are what
// templates and scenes hold, so changing one here breaks the data that uses it, while a C++ class
// can be renamed without touching that data.
void registerGuiComponents(ComponentRegistry& r) {
    r.add<Canvas>("Canvas");
    r.add<Panel>("Panel");
    r.add<Text>("Text");
    r.add<Image>("Image");
    r.add<Slider>("Slider");
    r.add<InputField>("InputField");
    r.add<Button>("Button");
    r.add<ScrollContent>("ScrollContent");
    r.add<TouchStick>("TouchStick");
    r.add<TouchButton>("TouchButton");
}

}  // namespace sk
