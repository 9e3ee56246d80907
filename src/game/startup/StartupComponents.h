// The start-up screens' and ad placements' component types by name.
#pragma once

namespace sk {

class ComponentRegistry;
void registerStartupComponents(ComponentRegistry& registry);

}  // namespace sk
