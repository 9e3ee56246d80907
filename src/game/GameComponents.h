// Registers every component type that content/ may name: the engine's and the game's.
#pragma once

namespace sk {

class ComponentRegistry;

// Physics, GUI, audio and animation components, NetworkView, and every subsystem's components.
void registerGameComponents(ComponentRegistry& registry);

}  // namespace sk
