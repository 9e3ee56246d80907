// The car and helicopter controllers' component types by name.
#pragma once

namespace sk {

class ComponentRegistry;

void registerVehicleControllerComponents(ComponentRegistry& registry);

}  // namespace sk
