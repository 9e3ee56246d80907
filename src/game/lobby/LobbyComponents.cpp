// The lobby's component types by name.
#include "game/lobby/LobbyComponents.h"

#include "game/lobby/ConnectMenu.h"
#include "game/lobby/ServerChose.h"
#include "platform/core/Content.h"

namespace sk {

void registerLobbyComponents(ComponentRegistry& registry) {
    registry.add<ConnectMenu>();
    registry.add<ServerChose>();
}

}  // namespace sk
