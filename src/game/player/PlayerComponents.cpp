// The player character's component types by name.
#include "game/player/PlayerComponents.h"

#include "game/accounts/GameResources.h"
#include "game/player/CameraBob.h"
#include "game/player/CharacterAnimation.h"
#include "game/player/DrawPlayerName.h"
#include "game/player/FPSMouseLook.h"
#include "game/player/FPSSoundController.h"
#include "game/player/HeadLookController.h"
#include "game/player/HitBox.h"
#include "game/player/KillPlayerIfTouch.h"
#include "game/player/Ladder.h"
#include "game/player/LadderPlayer.h"
#include "game/player/NameplateBehaviour.h"
#include "game/player/NameplatesHandler.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerNetworkController.h"
#include "game/player/RagdollController.h"
#include "game/player/SlowMotionEffect.h"
#include "game/player/SpawnProtection.h"
#include "game/player/TeamTextureSwitcher.h"
#include "game/player/WalkSway.h"
#include "game/player/WhoKilledWho.h"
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
    r.add<HeadLookController>("HeadLookController");
    r.add<GameResources>("GameResources");
    r.add<PopupInfoMessage>("PopupInfoMessage");
    r.add<VehicleDetector>("VehicleDetector");
    r.add<VehicleDamage>("VehicleDamage");
    r.add<FPSMouseLook>("FPSMouseLook");
    r.add<CameraBob>("CameraBob");
    r.add<WalkSway>("WalkSway");
    r.add<FPSSoundController>("FPSSoundController");
    r.add<Ladder>("Ladder");
    r.add<LadderPlayer>("LadderPlayer");
    r.add<SlowMotionEffect>("SlowMotionEffect");
    r.add<TeamTextureSwitcher>("TeamTextureSwitcher");
    r.add<WhoKilledWho>("WhoKilledWho");
    r.add<DrawPlayerName>("DrawPlayerName");
    r.add<DrawPlayerName1>("DrawPlayerName1");
    r.add<NameplatesHandler>("NameplatesHandler");
    r.add<NameplateBehaviour>("NameplateBehaviour");
}

}  // namespace sk
