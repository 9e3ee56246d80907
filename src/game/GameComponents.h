// Registers every component type that content/ may name: the engine's and the game's.
#pragma once

#include <vector>

namespace sk {

class ComponentRegistry;

using RegisterComponents = void (*)(ComponentRegistry&);
// The register function of each engine layer and game subsystem that has components; each adds the
// types of its own folder only.
const std::vector<RegisterComponents>& componentSubsystems();
// Calls every one of them once.
void registerGameComponents(ComponentRegistry& registry);

}  // namespace sk
