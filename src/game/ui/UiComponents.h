// The interface subsystem's component types by name (chat, popups, prompts, sounds, settings).
#pragma once

namespace sk {

class ComponentRegistry;

void registerUiComponents(ComponentRegistry& registry);

}  // namespace sk
