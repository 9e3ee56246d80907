// The match subsystem's component types by name.
#include "game/match/MatchComponents.h"

#include "game/match/EnableHelper.h"
#include "game/match/InGameWinScreen.h"
#include "game/match/IngameInterface.h"
#include "game/match/MovingPlatform.h"
#include "game/match/RestartTimer.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/match/ScoreBoard.h"
#include "game/match/ScorePlayerSlot.h"
#include "game/match/TeamButton.h"
#include "game/match/VoteForMap.h"
#include "platform/core/Content.h"

namespace sk {

// Registers the match's component types with the registry it is given, one add call per type. A
// new component type needs its header included above and its own line here. MapVoteList and
// ScoreboardDM have no include of their own name; they come in through the other headers.
void registerMatchComponents(ComponentRegistry& registry) {
    registry.add<RoomMultiplayerMenu>();
    registry.add<RestartTimer>();
    registry.add<VoteForMap>();
    registry.add<MapVoteList>();
    registry.add<EnableHelper>();
    registry.add<MovingPlatform>();
    registry.add<IngameInterface>();
    registry.add<ScoreBoard>();
    registry.add<ScoreboardDM>();
    registry.add<ScorePlayerSlot>();
    registry.add<TeamButton>();
    registry.add<InGameWinScreen>();
}

}  // namespace sk
