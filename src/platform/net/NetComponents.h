// The networking client's component types by name.
#pragma once

namespace sk {

class ComponentRegistry;

void registerNetComponents(ComponentRegistry& registry);

}  // namespace sk
