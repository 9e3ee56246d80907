// The accounts subsystem's component types by name.
#include "game/accounts/AccountComponents.h"

#include "game/accounts/Authentication.h"
#include "game/accounts/CharacterSelect.h"
#include "game/accounts/GameResources.h"
#include "game/accounts/LoginInterface.h"
#include "game/accounts/RankingPlayerSpot.h"
#include "game/accounts/UIHandler.h"
#include "game/accounts/WelcomeWindowBehaviour.h"
#include "platform/core/Content.h"

namespace sk {

// Hands the registry one add call per component type, with the type itself as the template
// argument, so its full header must be included above. A new account component needs its own line
// here before this function can make it known.
void registerAccountComponents(ComponentRegistry& registry) {
    registry.add<Authentication>();
    registry.add<GameResources>();
    registry.add<LevelRequirement>();
    registry.add<CharacterSelect>();
    registry.add<Stats>();
    registry.add<UIHandler>();
    registry.add<LoginInterface>();
    registry.add<WelcomeWindowBehaviour>();
    registry.add<RankingPlayerSpot>();
}

}  // namespace sk
