// The match subsystem's component types by name.
#pragma once

namespace sk {

class ComponentRegistry;

void registerMatchComponents(ComponentRegistry& registry);

}  // namespace sk
