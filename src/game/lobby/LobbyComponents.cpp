// The lobby's component types by name.
#include "game/lobby/LobbyComponents.h"

#include "game/lobby/ConnectMenu.h"
#include "game/lobby/IntegerSettingController.h"
#include "game/lobby/LobbyInterface.h"
#include "game/lobby/MapSlotButton.h"
#include "game/lobby/MatchSpot.h"
#include "game/lobby/ServerChose.h"
#include "game/lobby/SetGameModeButton.h"
#include "platform/core/Content.h"

namespace sk {

// Adds the connection manager and the lobby's own component types to the caller's registry, one
// call per type; a new lobby component that content should name needs its own line here.
void registerLobbyComponents(ComponentRegistry& registry) {
    registry.add<ConnectMenu>();
    registry.add<ServerChose>();
    registry.add<LobbyInterface>();
    registry.add<MatchSpot>();
    registry.add<MapSlotButton>();
    registry.add<SetGameModeButton>();
    registry.add<IntegerSettingController>();
}

}  // namespace sk
