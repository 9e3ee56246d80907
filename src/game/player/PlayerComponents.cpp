// The player character's component types by name.
#include "game/player/PlayerComponents.h"

#include "game/accounts/GameResources.h"
#include "game/player/CharacterAnimation.h"
#include "game/player/HitBox.h"
#include "game/player/KillPlayerIfTouch.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerNetworkController.h"
#include "game/player/RagdollController.h"
#include "game/player/SpawnProtection.h"
#include "game/ui/PopupInfoMessage.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/vehicles/VehicleDetector.h"
#include "platform/core/Content.h"
#include "platform/core/Renderer.h"

namespace sk {

void registerPlayerComponents(ComponentRegistry& r) {
    r.add<Renderer>("Renderer");
    r.add<PlayerDamage>("PlayerDamage");
    r.add<HitBox>("HitBox");
    r.add<KillPlayerIfTouch>("KillPlayerIfTouch");
    r.add<RagdollController>("RagdollController");
    r.add<SpawnProtection>("SpawnProtection");
    r.add<PlayerNetworkController>("PlayerNetworkController");
    r.add<CharacterAnimation>("CharacterAnimation");
    r.add<GameResources>("GameResources");
    r.add<PopupInfoMessage>("PopupInfoMessage");
    r.add<VehicleDetector>("VehicleDetector");
    r.add<VehicleDamage>("VehicleDamage");
}

}  // namespace sk
