// One client on the way a player goes: the login scene, a guest account, a region, the lobby, a room,
// the map and the team choice. Works on any set of worlds that some stepper moves on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "game/GameComponents.h"
#include "game/accounts/AccountUtility.h"
#include "game/lobby/ConnectMenu.h"
#include "game/lobby/SceneNames.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/ui/Feedback.h"
#include "platform/core/Content.h"
#include "platform/core/SceneManager.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"
#include "support/game/ShippedContent.h"

namespace sk::test {

using StepUntil = std::function<bool(const std::function<bool()>&, double seconds)>;

struct LobbyPath {
    World& world;
    StepUntil stepUntil;

    NetworkClient& net() const { return world.system<NetworkClient>(); }
    ConnectMenu* menu() const { return ConnectMenu::instance.in(world).get(); }
    RoomMultiplayerMenu* match() const { return RoomMultiplayerMenu::instance.in(world).get(); }
    Feedback* popup() const { return Feedback::instance.in(world).get(); }
    const std::string& scene() const { return world.scenes().activeSceneName(); }
    size_t loadsOf(const std::string& scene) const {
        return world.log().count("scene \"" + scene + "\" loaded");
    }
    bool popupShows(const std::string& text) const {
        return popup() && popup()->isOpen() && popup()->message().find(text) != std::string::npos;
    }

    // The login scene, the guest button, a region button; true once the lobby scene is in and the
    // client sits in the relay's lobby.
    bool reachLobby(const std::string& region = "eu") {
        world.scenes().loadScene(SceneNames::Login);
        if (!stepUntil([&] { return menu() != nullptr && menu()->started(); }, 1)) return false;
        World::Scope scope(world);
        AccountUtility::GenerateGuest(world);
        menu()->JoinRegion(region);
        EXPECT_TRUE(popupShows(ConnectMenu::kConnecting));
        return stepUntil([&] { return scene() == SceneNames::Main && net().insideLobby(); }, 10);
    }
    bool create(const std::string& matchName, const std::string& password = {}) {
        World::Scope scope(world);
        menu()->matchNameField = matchName;
        menu()->passwordField = password;
        return menu()->CreateRoom();
    }
    bool join(const std::string& roomName, const std::string& password = {}) {
        World::Scope scope(world);
        return menu()->JoinListedRoom(roomName, password);
    }
    // In the room, in its map scene, with the match manager running and delivery resumed.
    bool reachMap(double seconds = 10) {
        return stepUntil([&] { return match() != nullptr && net().inRoom() && net().isMessageQueueRunning; },
                         seconds);
    }
    bool chooseTeam(int team) {
        World::Scope scope(world);
        match()->JoinTeam(team);
        return stepUntil([&] { return match() && match()->Player; }, 2);
    }
    bool listed(const std::string& roomName) const {
        for (const RoomInfo& r : menu()->allRooms)
            if (r.name == roomName) return true;
        return false;
    }
};

}  // namespace sk::test
