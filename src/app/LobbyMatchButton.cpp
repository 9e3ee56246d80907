// The lobby's one-button way into a match.
#include "app/LobbyMatchButton.h"

#include "game/lobby/ConnectMenu.h"
#include "game/lobby/SceneNames.h"
#include "game/match/GameModes.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/startup/FirstScene.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/net/NetworkClient.h"
#include "platform/store/PlayerPrefs.h"
#include "platform/store/ProfileDirectory.h"

namespace sk::app {

// Puts one button in the lobby that takes the player into a named match. The room list decides
// what it does: a room under either the plain or the relay's name is joined, otherwise the
// connection menu's fields are filled in and a room is created from them. The start function at
// the end opens the profile, loads the first scene and hangs the button on an object that outlives
// scene changes.
std::string LobbyMatchButton::listedName() const {
    return ConnectMenu::roomServiceName(matchName, GameModes::TDM);
}

bool LobbyMatchButton::shown() const {
    const NetworkClient& net = world().system<NetworkClient>();
    return world().scenes().activeSceneName() == SceneNames::Main && ConnectMenu::instance.get().get() &&
           net.insideLobby();
}

bool LobbyMatchButton::enterMatch() {
    ConnectMenu* menu = ConnectMenu::instance.get().get();
    if (!menu) return false;
    for (const RoomInfo& room : world().system<NetworkClient>().GetRoomList())
        if (room.name == listedName() || room.name == matchName) return menu->JoinListedRoom(room.name);
    menu->matchNameField = matchName;
    menu->passwordField.clear();
    menu->gameMode = GameModes::TDM;
    // A map name that is not in the list leaves the menu's earlier selection as it is.
    for (size_t i = 0; i < menu->allMaps.size(); ++i)
        if (menu->allMaps[i].mapName == map) menu->selectedMap = static_cast<int>(i);
    // Walking down from the end lets the lowest fitting index win: with options 5, 10, 15 and 10
    // minutes asked, it sets 2, then 1. When no option is long enough the menu keeps its choice.
    for (size_t i = menu->timeOptions.size(); i-- > 0;)
        if (menu->timeOptions[i] >= minutes) menu->roundDuration = static_cast<int>(i);
    return menu->CreateRoom();
}

void LobbyMatchButton::Update() {
    if (RoomMultiplayerMenu* match = RoomMultiplayerMenu::instance.get().get(); match && !match->guiEnabled)
        match->guiEnabled = true;
}

void LobbyMatchButton::OnGUI() {
    if (!shown()) return;
    bool listed = false;
    for (const RoomInfo& room : world().system<NetworkClient>().GetRoomList())
        listed = listed || room.name == listedName() || room.name == matchName;
    const float w = 380, h = 56;
    const Rect r(static_cast<float>(Screen::width()) - w - 40, static_cast<float>(Screen::height()) - h - 90,
                 w, h);
    const std::string label = str(listed ? "Join the match \"" : "Create the match \"", matchName, "\"");
    if (GUI::Button(r, GUIContent::Literal(label))) enterMatch();
}

Result<LobbyMatchButton*> startAtTheSplash(World& world, const ProfileLocation& profile,
                                           const ServiceAddresses& accounts) {
    World::Scope scope(world);
    // The profile and the addresses are set before the first scene loads, so code that runs during
    // the load finds them.
    world.system<PlayerPrefs>().openProfile(profile);
    Authentication::configuredAddresses.in(world) = accounts;
    if (Status first = loadFirstScene(world); !first) return fail(first.error());
    GameObject* holder = world.createObject("LobbyMatchButton");
    holder->dontDestroyOnLoad = true;
    return holder->AddComponent<LobbyMatchButton>();
}

}  // namespace sk::app
