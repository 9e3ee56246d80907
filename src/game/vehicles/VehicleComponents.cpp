// The vehicle subsystem's component types by name, with the car controller they drive.
#include "game/vehicles/VehicleComponents.h"

#include "game/vehicles/HelicopterBehaviour.h"
#include "game/vehicles/NetworkedShot.h"
#include "game/vehicles/PlayerSync.h"
#include "game/vehicles/VehicleBehaviour.h"
#include "game/vehicles/VehicleHandler.h"
#include "game/vehicles/VehicleSpawn.h"
#include "game/vehicles/VehicleWreck.h"
#include "platform/core/Content.h"
#include "platform/vehicles/CarController.h"
#include "platform/vehicles/HelicopterController.h"

namespace sk {

void registerVehicleComponents(ComponentRegistry& r) {
    r.add<CarController>();
    r.add<HelicopterController>();
    r.add<VehicleBehaviour>();
    r.add<HelicopterBehaviour>();
    r.add<VehicleHandler>();
    r.add<VehicleSpawn>();
    r.add<VehicleWreck>();
    r.add<NetworkedShot>();
    r.add<PlayerSync>();
}

}  // namespace sk
