// The match subsystem's component types by name.
#include "game/match/MatchComponents.h"

#include "game/match/EnableHelper.h"
#include "game/match/MovingPlatform.h"
#include "game/match/RestartTimer.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/match/VoteForMap.h"
#include "platform/core/Content.h"

namespace sk {

void registerMatchComponents(ComponentRegistry& registry) {
    registry.add<RoomMultiplayerMenu>();
    registry.add<RestartTimer>();
    registry.add<VoteForMap>();
    registry.add<MapVoteList>();
    registry.add<EnableHelper>();
    registry.add<MovingPlatform>();
}

}  // namespace sk
