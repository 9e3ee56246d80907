// The vehicle subsystem's component types by name (the controllers they drive are the engine's).
#include "game/vehicles/VehicleComponents.h"

#include "game/vehicles/HelicopterBehaviour.h"
#include "game/vehicles/NetworkedShot.h"
#include "game/vehicles/PlayerSync.h"
#include "game/vehicles/VehicleBehaviour.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/vehicles/VehicleDetector.h"
#include "game/vehicles/VehicleHandler.h"
#include "game/vehicles/VehicleSpawn.h"
#include "game/vehicles/VehicleWreck.h"
#include "platform/core/Content.h"

namespace sk {

void registerVehicleComponents(ComponentRegistry& r) {
    r.add<VehicleBehaviour>();
    r.add<HelicopterBehaviour>();
    r.add<VehicleHandler>();
    r.add<VehicleSpawn>();
    r.add<VehicleWreck>();
    r.add<NetworkedShot>();
    r.add<PlayerSync>();
    r.add<VehicleDetector>();
    r.add<VehicleDamage>();
}

}  // namespace sk
