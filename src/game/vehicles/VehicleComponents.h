// The vehicle subsystem's component types by name.
#pragma once

namespace sk {

class ComponentRegistry;

void registerVehicleComponents(ComponentRegistry& registry);

}  // namespace sk
