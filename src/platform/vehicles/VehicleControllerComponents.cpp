// The car and helicopter controllers' component types by name.
#include "platform/vehicles/VehicleControllerComponents.h"

#include "platform/core/Content.h"
#include "platform/vehicles/CarController.h"
#include "platform/vehicles/HelicopterController.h"

namespace sk {

void registerVehicleControllerComponents(ComponentRegistry& registry) {
    registry.add<CarController>();
    registry.add<HelicopterController>();
}

}  // namespace sk
