// The player character's component types by name.
#include "game/player/PlayerComponents.h"

#include "game/accounts/GameResources.h"
#include "game/player/CameraBob.h"
#include "game/player/CharacterAnimation.h"
#include "game/player/FPSMouseLook.h"
#include "game/player/FPSSoundController.h"
#include "game/player/HitBox.h"
#include "game/player/KillPlayerIfTouch.h"
#include "game/player/Ladder.h"
#include "game/player/LadderPlayer.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerNetworkController.h"
#include "game/player/RagdollController.h"
#include "game/player/SlowMotionEffect.h"
#include "game/player/SpawnProtection.h"
#include "game/player/WalkSway.h"
#include "game/ui/PopupInfoMessage.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/vehicles/VehicleDetector.h"
#include "platform/core/Content.h"
#include "platform/core/Renderer.h"

namespace sk {

void registerPlayerComponents(ComponentRegistry& r) {
    r.add<Renderer>();
    r.add<PlayerDamage>();
    r.add<HitBox>();
    r.add<KillPlayerIfTouch>();
    r.add<RagdollController>();
    r.add<SpawnProtection>();
    r.add<PlayerNetworkController>();
    r.add<CharacterAnimation>();
    r.add<GameResources>();
    r.add<PopupInfoMessage>();
    r.add<VehicleDetector>();
    r.add<VehicleDamage>();
    r.add<FPSMouseLook>();
    r.add<CameraBob>();
    r.add<WalkSway>();
    r.add<FPSSoundController>();
    r.add<Ladder>();
    r.add<LadderPlayer>();
    r.add<SlowMotionEffect>();
}

}  // namespace sk
