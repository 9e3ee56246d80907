// The accounts subsystem's component types by name.
#pragma once

namespace sk {

class ComponentRegistry;

void registerAccountComponents(ComponentRegistry& registry);

}  // namespace sk
