// The one list of component types that templates and scenes in content/ can use by name.
#include "game/GameComponents.h"

#include "game/accounts/Authentication.h"
#include "game/accounts/CharacterSelect.h"
#include "game/accounts/GameResources.h"
#include "game/accounts/LoginInterface.h"
#include "game/accounts/RankingPlayerSpot.h"
#include "game/accounts/UIHandler.h"
#include "game/accounts/WelcomeWindowBehaviour.h"
#include "game/lobby/LobbyComponents.h"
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
#include "game/ui/MenuButton.h"
#include "game/ui/MenuButtonHandler.h"
#include "game/ui/MultiplayerChat.h"
#include "game/ui/Settings.h"
#include "game/ui/SettingsModifier.h"
#include "game/ui/SettingsPanel.h"
#include "game/ui/TeamPicker.h"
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
    registry.add<NetworkView>("NetworkView");
    registry.add<Camera>("Camera");
    registry.add<Light>("Light");

    registry.add<RoomMultiplayerMenu>("RoomMultiplayerMenu");
    registry.add<RestartTimer>("RestartTimer");
    registry.add<VoteForMap>("VoteForMap");
    registry.add<MapVoteList>("MapVoteList");
    registry.add<IngameInterface>("IngameInterface");
    registry.add<ScoreBoard>("ScoreBoard");
    registry.add<ScoreboardDM>("ScoreboardDM");
    registry.add<ScorePlayerSlot>("ScorePlayerSlot");
    registry.add<TeamButton>("TeamButton");
    registry.add<InGameWinScreen>("InGameWinScreen");
    registry.add<EnableHelper>("EnableHelper");
    registry.add<MovingPlatform>("MovingPlatform");
    registry.add<FPScontroller>("FPScontroller");
    registry.add<FPSinput>("FPSinput");
    registerPlayerComponents(registry);
    registerWeaponComponents(registry);
    registerVehicleComponents(registry);
    registry.add<MultiplayerChat>("MultiplayerChat");
    registerLobbyComponents(registry);
    registry.add<Feedback>("Feedback");
    registry.add<MenuButton>("MenuButton");
    registry.add<MenuButtonHandler>("MenuButtonHandler");
    registry.add<TeamPicker>("TeamPicker");
    registry.add<IngameFeedback>("IngameFeedback");
    registry.add<Audio>("Audio");
    registry.add<DestroyAfterPlay>("DestroyAfterPlay");
    registry.add<Settings>("Settings");
    registry.add<SettingsModifier>("SettingsModifier");
    registry.add<SettingsPanel>("SettingsPanel");
    registerStartupComponents(registry);
    registry.add<Authentication>("Authentication");
    registry.add<LevelRequirement>("LevelRequirement");
    registry.add<CharacterSelect>("CharacterSelect");
    registry.add<Stats>("Stats");
    registry.add<UIHandler>("UIHandler");
    registry.add<LoginInterface>("LoginInterface");
    registry.add<WelcomeWindowBehaviour>("WelcomeWindowBehaviour");
    registry.add<RankingPlayerSpot>("RankingPlayerSpot");
}

}  // namespace sk
