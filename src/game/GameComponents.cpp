// The one list of component types that templates and scenes in content/ can use by name: each layer and
// subsystem adds its own, once.
#include "game/GameComponents.h"

#include "game/accounts/AccountComponents.h"
#include "game/lobby/LobbyComponents.h"
#include "game/match/MatchComponents.h"
#include "game/player/PlayerComponents.h"
#include "game/startup/StartupComponents.h"
#include "game/ui/UiComponents.h"
#include "game/vehicles/VehicleComponents.h"
#include "game/weapons/WeaponComponents.h"
#include "platform/anim/AnimComponents.h"
#include "platform/audio/AudioComponents.h"
#include "platform/core/CoreComponents.h"
#include "platform/gui/GuiComponents.h"
#include "platform/net/NetComponents.h"
#include "platform/physics/PhysicsComponents.h"
#include "platform/render/ViewComponents.h"
#include "platform/vehicles/VehicleControllerComponents.h"

namespace sk {

// Keeps a table of register functions and walks it to fill a component registry. The table is a
// function-local static: it is built at the first call and handed out by reference, so it does not
// depend on the order in which other files initialise their statics. Registration runs in table
// order, platform layers before game subsystems.
const std::vector<RegisterComponents>& componentSubsystems() {
    static const std::vector<RegisterComponents> all = {
        registerCoreComponents,    registerPhysicsComponents,
        registerGuiComponents,     registerAudioComponents,
        registerAnimComponents,    registerNetComponents,
        registerViewComponents,    registerVehicleControllerComponents,
        registerMatchComponents,   registerPlayerComponents,
        registerWeaponComponents,  registerVehicleComponents,
        registerLobbyComponents,   registerUiComponents,
        registerStartupComponents, registerAccountComponents,
    };
    return all;
}

// Keeps no record of the registries it has filled, so a second call on the same one hands it every
// type again.
void registerGameComponents(ComponentRegistry& registry) {
    for (RegisterComponents add : componentSubsystems())
        add(registry);
}

}  // namespace sk
