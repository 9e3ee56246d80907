// The accounts subsystem's component types by name.
#include "game/accounts/AccountComponents.h"

#include "game/accounts/Authentication.h"
#include "game/accounts/CharacterSelect.h"
#include "game/accounts/GameResources.h"
#include "platform/core/Content.h"

namespace sk {

void registerAccountComponents(ComponentRegistry& registry) {
    registry.add<Authentication>();
    registry.add<GameResources>();
    registry.add<LevelRequirement>();
    registry.add<CharacterSelect>();
    registry.add<Stats>();
}

}  // namespace sk
