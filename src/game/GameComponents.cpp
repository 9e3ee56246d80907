// The one list of component types that templates and scenes in content/ can use by name.
#include "game/GameComponents.h"

#include "game/accounts/Authentication.h"
#include "game/accounts/CharacterSelect.h"
#include "game/accounts/GameResources.h"
#include "game/lobby/LobbyComponents.h"
#include "game/match/EnableHelper.h"
#include "game/match/MovingPlatform.h"
#include "game/match/RestartTimer.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/match/VoteForMap.h"
#include "game/player/FPScontroller.h"
#include "game/player/FPSinput.h"
#include "game/player/KillPlayerIfTouch.h"
#include "game/player/PlayerComponents.h"
#include "game/player/PlayerDamage.h"
#include "game/startup/StartupComponents.h"
#include "game/ui/Audio.h"
#include "game/ui/DestroyAfterPlay.h"
#include "game/ui/Feedback.h"
#include "game/ui/IngameFeedback.h"
#include "game/ui/MultiplayerChat.h"
#include "game/ui/Settings.h"
#include "game/vehicles/VehicleComponents.h"
#include "game/weapons/WeaponComponents.h"
#include "platform/anim/AnimComponents.h"
#include "platform/audio/AudioComponents.h"
#include "platform/core/Content.h"
#include "platform/gui/GuiComponents.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/PhysicsComponents.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"

namespace sk {

void registerGameComponents(ComponentRegistry& registry) {
    registerPhysicsComponents(registry);
    registerGuiComponents(registry);
    registerAudioComponents(registry);
    registerAnimComponents(registry);
    registry.add<NetworkView>();
    registry.add<Camera>();
    registry.add<Light>();

    registry.add<RoomMultiplayerMenu>();
    registry.add<RestartTimer>();
    registry.add<VoteForMap>();
    registry.add<MapVoteList>();
    registry.add<EnableHelper>();
    registry.add<MovingPlatform>();
    registry.add<FPScontroller>();
    registry.add<FPSinput>();
    registerPlayerComponents(registry);
    registerWeaponComponents(registry);
    registerVehicleComponents(registry);
    registry.add<MultiplayerChat>();
    registerLobbyComponents(registry);
    registry.add<Feedback>();
    registry.add<IngameFeedback>();
    registry.add<Audio>();
    registry.add<DestroyAfterPlay>();
    registry.add<Settings>();
    registerStartupComponents(registry);
    registry.add<Authentication>();
    registry.add<LevelRequirement>();
    registry.add<CharacterSelect>();
    registry.add<Stats>();
}

}  // namespace sk
