// Registers the widget components with content, so templates and scenes can use them by type name.
#pragma once

namespace sk {

class ComponentRegistry;

// Canvas, Panel, Text, Image, Slider, InputField, Button, ScrollContent, TouchStick, TouchButton.
void registerGuiComponents(ComponentRegistry& registry);

}  // namespace sk
