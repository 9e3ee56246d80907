// The player character's component types by name.
#include "game/player/PlayerComponents.h"

#include "game/player/CameraBob.h"
#include "game/player/CharacterAnimation.h"
#include "game/player/DrawPlayerName.h"
#include "game/player/FPSMouseLook.h"
#include "game/player/FPSSoundController.h"
#include "game/player/FPScontroller.h"
#include "game/player/FPSinput.h"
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
#include "platform/core/Content.h"

namespace sk {

// Adds the character's component types to the registry it is given, one call per type. It keeps no
// state of its own, so a new component type needs its header included above and one more call
// here.
void registerPlayerComponents(ComponentRegistry& r) {
    r.add<FPScontroller>();
    r.add<FPSinput>();
    r.add<PlayerDamage>();
    // Template data is not the only source of this type: PlayerDamage::Awake also adds one at run
    // time to each hit collider of a remote copy.
    r.add<HitBox>();
    r.add<KillPlayerIfTouch>();
    r.add<RagdollController>();
    r.add<SpawnProtection>();
    r.add<PlayerNetworkController>();
    r.add<CharacterAnimation>();
    r.add<FPSMouseLook>();
    r.add<CameraBob>();
    r.add<WalkSway>();
    r.add<FPSSoundController>();
    r.add<Ladder>();
    r.add<LadderPlayer>();
    r.add<SlowMotionEffect>();
    r.add<HeadLookController>();
    r.add<TeamTextureSwitcher>();
    r.add<WhoKilledWho>();
    r.add<DrawPlayerName>();
    r.add<DrawPlayerName1>();
    // The handler instantiates a plate template whose root carries a NameplateBehaviour, so the
    // two types are used together.
    r.add<NameplatesHandler>();
    r.add<NameplateBehaviour>();
}

}  // namespace sk
