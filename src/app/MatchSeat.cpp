// MatchSeat: the way into a match for a client that has no lobby screens.
#include "app/MatchSeat.h"

#include "game/bots/CharacterArming.h"
#include "game/match/GameModes.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/PlayerDamage.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"

namespace sk::app {

// Walks a client through connecting, the lobby, the room, the map and a team, one stage at a time.
// start() opens the connection, and each advance() looks at what the network client and the scene
// have reached and moves at most one stage on, so it never waits. Failed is final and keeps its
// reason in failure_. armCharacters() stands apart from the stages: it needs just a joined room
// and remembers the characters it has handled.
const char* stageName(MatchSeat::Stage s) {
    switch (s) {
        case MatchSeat::Stage::Connecting:
            return "connecting";
        case MatchSeat::Stage::InLobby:
            return "in the lobby";
        case MatchSeat::Stage::Joining:
            return "joining";
        case MatchSeat::Stage::InMap:
            return "loading the map";
        case MatchSeat::Stage::Playing:
            return "playing";
        case MatchSeat::Stage::Failed:
            return "failed";
    }
    return "?";
}

// Built when this client has to create the room. The map name stored here is what each joining
// seat reads back in advance() to load its scene.
RoomOptions MatchSeat::roomOptions() const {
    RoomOptions r;
    r.maxPlayers = s_.maxPlayers;
    r.customRoomProperties[MatchKeys::MapName] = s_.map;
    r.customRoomProperties[MatchKeys::RoundDuration] = int32_t(s_.minutes);
    r.customRoomProperties[MatchKeys::GameMode] = std::string(GameModes::TDM);
    r.customRoomProperties[MatchKeys::Password] = std::string();
    r.customRoomProperties[MatchKeys::Version] = int32_t(1);
    for (const char* k : MatchKeys::LobbyKeys)
        r.customRoomPropertiesForLobby.push_back(k);
    return r;
}

void MatchSeat::start() {
    started_ = true;
    auto& net = world_.system<NetworkClient>();
    if (!net.Connect(s_.region, s_.version)) {
        stage_ = Stage::Failed;
        failure_ = str("could not start connecting to region ", s_.region);
    }
}

void MatchSeat::advance() {
    if (!started_) return;
    auto& net = world_.system<NetworkClient>();
    const double now = world_.time().unscaledTime;
    // Connecting is left out because the client is not connected yet there; that stage has its own
    // test for failure.
    if (stage_ != Stage::Failed && stage_ != Stage::Connecting && !net.connected()) {
        stage_ = Stage::Failed;
        failure_ = "the connection to the relay was lost";
        return;
    }
    switch (stage_) {
        case Stage::Connecting:
            if (net.state() == ClientState::Disconnected) {
                stage_ = Stage::Failed;
                failure_ = str("could not reach the relay of region ", s_.region);
                // The last matching log line replaces the general message. The search text lacks
                // its first letter so that it matches both "Disconnect" and "disconnect".
                for (const auto& line : world_.log().entries())
                    if (line.text.find("isconnect") != std::string::npos) failure_ = line.text;
                return;
            }
            if (net.insideLobby()) {
                stage_ = Stage::InLobby;
                lobbySince_ = now;
            }
            break;
        case Stage::InLobby: {
            // Without a name the seat takes the first open room with space and no password. It
            // never creates one, so listWait plays no part and the list is searched again on each
            // call.
            if (s_.room.empty()) {
                for (const auto& r : net.GetRoomList())
                    if (r.open && !r.hasPassword && (r.maxPlayers == 0 || r.playerCount < r.maxPlayers)) {
                        net.JoinRoom(r.name);
                        stage_ = Stage::Joining;
                        break;
                    }
                break;
            }
            bool listed = false;
            for (const auto& r : net.GetRoomList())
                if (r.name == s_.room) listed = true;
            if (listed) {
                net.JoinRoom(s_.room);
                stage_ = Stage::Joining;
            } else if (now - lobbySince_ >= s_.listWait) {
                net.CreateRoom(s_.room, roomOptions());
                stage_ = Stage::Joining;
            }
            break;
        }
        case Stage::Joining:
            if (net.inRoom()) {
                std::string map;
                net.room()->get(MatchKeys::MapName, map);
                // As the lobby does: hold delivery while the map loads; the match manager resumes it.
                net.isMessageQueueRunning = false;
                world_.scenes().loadScene(map);
                stage_ = Stage::InMap;
            } else if (net.insideLobby()) {
                // Joining or creating failed (the room filled up, or another client created it first).
                stage_ = Stage::InLobby;
                // The wait starts afresh, giving a room that another client has just created time
                // to be listed.
                lobbySince_ = now;
            }
            break;
        case Stage::InMap:
            if (RoomMultiplayerMenu* m = RoomMultiplayerMenu::instance.in(world_).get()) {
                // Zero means that no time is set yet, so the delay counts from the first call that
                // finds the match manager.
                if (chooseAt_ == 0) chooseAt_ = now + s_.chooseDelay;
                if (now < chooseAt_) break;
                std::string team = m->team_1.teamName;
                if (m->IsDisbalanced(team)) team = m->team_2.teamName;
                m->JoinTeam(team == m->team_1.teamName ? 0 : 1);
                // The join took effect only if the manager now has a player; otherwise the choice
                // is made again a second later, with the balance as it is then.
                if (m->Player)
                    stage_ = Stage::Playing;
                else
                    chooseAt_ = now + 1;
            }
            break;
        case Stage::Playing:
        case Stage::Failed:
            break;
    }
}

}  // namespace sk::app

namespace sk::app {

void MatchSeat::armCharacters() {
    World::Scope scope(world_);
    auto& net = world_.system<NetworkClient>();
    if (!net.inRoom()) return;
    std::string myTeam, mode;
    net.localPlayer().get(MatchKeys::TeamName, myTeam);
    net.room()->get(MatchKeys::GameMode, mode);
    // Characters that are gone leave the list first, so it does not grow with each respawn.
    std::erase_if(armed_, [](const Ref<GameObject>& r) { return !r.get(); });
    for (PlayerDamage* health : world_.findObjectsOfType<PlayerDamage>()) {
        GameObject* character = health->gameObject();
        auto* view = character->GetComponent<NetworkView>();
        // Such a character is not remembered, so it is looked at again on the next call.
        if (!view) continue;
        bool known = false;
        for (auto& r : armed_)
            known = known || r.get() == character;
        if (known) continue;
        // Other players' copies come out of their templates ready to be shot; only our own needs the
        // look that the mouse drives.
        if (view->isMine()) CharacterArming::armOwn(*character);
        armed_.emplace_back(character);
    }
}

}  // namespace sk::app
