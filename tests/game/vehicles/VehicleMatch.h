// A match on the map Outskirts over the test cluster, with the shipped characters and car: N clients
// in one room (client 0 the master), each with the map loaded, and helpers to put players in cars,
// find each client's copy of a car or a character, and hit cars.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/GameComponents.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/GameResources.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerNetworkController.h"
#include "game/vehicles/HelicopterBehaviour.h"
#include "game/vehicles/VehicleBehaviour.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/vehicles/VehicleDetector.h"
#include "game/vehicles/VehicleHandler.h"
#include "game/vehicles/VehicleWreck.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/net/NetworkView.h"
#include "platform/vehicles/CarController.h"
#include "services/relay/Relay.h"
#include "services/relay/RelayRoom.h"
#include "support/game/ShippedContent.h"
#include "support/net/Cluster.h"

namespace sk::test {

inline constexpr const char* kVehicleMap = "Outskirts";
// A link with the delay, jitter and loss of a poor mobile connection.
inline constexpr LinkConditions kPoorLink{40, 30, 5};

// The lobby's part: once in the room, hold the room's messages until the map is loaded (the match
// manager lets them through), so that the objects of the room are built into the map.
struct HoldMessagesOnJoin : Component, INetworkCallbacks {
    SK_COMPONENT(HoldMessagesOnJoin)
    void OnJoinedRoom() override { world().system<NetworkClient>().isMessageQueueRunning = false; }
};

struct VehicleMatchOptions {
    int clients = 3;
    std::string mode = "TDM";
    LinkConditions link = kPoorLink;
};

class VehicleMatch {
public:
    explicit VehicleMatch(VehicleMatchOptions o = {}) : cluster(options(o)) {
        RoomOptions room;
        room.maxPlayers = 12;
        room.customRoomProperties = {{MatchKeys::GameMode, o.mode},
                                     {MatchKeys::RoundDuration, int32_t(10)},
                                     {MatchKeys::MapName, std::string(kVehicleMap)}};
        for (int i = 0; i < o.clients; ++i) {
            holdOnJoin(i);
            EXPECT_TRUE(cluster.connect(i));
            cluster.net(i).setNickName(str("P", i));
            EXPECT_TRUE(i == 0 ? cluster.createRoom(0, "Cars", room) : cluster.joinRoom(i, "Cars"));
            loadMap(i);
        }
        EXPECT_TRUE(stepUntil([&] {
            for (int i = 0; i < size(); ++i)
                if (cars(i).size() != 4 || helicopters(i).size() != 2) return false;
            return true;
        })) << "the master's four cars and two helicopters reach every client";
    }

    int size() const { return cluster.size(); }
    World& world(int i) { return cluster.world(i); }
    NetworkClient& net(int i) { return cluster.net(i); }
    RoomMultiplayerMenu& rmm(int i) { return *RoomMultiplayerMenu::instance.in(world(i)).get(); }
    void step(int frames = 1) { cluster.step(frames); }
    void seconds(double s) { cluster.step(static_cast<int>(s / 0.02 + 0.5)); }
    bool stepUntil(const std::function<bool()>& pred, double s = 8) { return cluster.stepUntil(pred, s); }

    int lateJoin() {
        const int i = cluster.addClient();
        holdOnJoin(i);
        EXPECT_TRUE(cluster.connect(i));
        cluster.net(i).setNickName(str("P", i));
        EXPECT_TRUE(cluster.joinRoom(i, "Cars"));
        loadMap(i);
        step(5);
        return i;
    }

    // Client i's cars, in view id order (the same order on every client).
    std::vector<VehicleBehaviour*> cars(int i) {
        std::vector<VehicleBehaviour*> out;
        for (auto* v : world(i).findObjectsOfType<VehicleBehaviour>())
            if (!v->gameObject()->destroying() && !dynamic_cast<HelicopterBehaviour*>(v)) out.push_back(v);
        std::sort(out.begin(), out.end(),
                  [](auto* a, auto* b) { return a->view()->viewID < b->view()->viewID; });
        return out;
    }
    // Client i's helicopters, in view id order.
    std::vector<HelicopterBehaviour*> helicopters(int i) {
        std::vector<HelicopterBehaviour*> out;
        for (auto* v : world(i).findObjectsOfType<HelicopterBehaviour>())
            if (!v->gameObject()->destroying()) out.push_back(v);
        std::sort(out.begin(), out.end(),
                  [](auto* a, auto* b) { return a->view()->viewID < b->view()->viewID; });
        return out;
    }
    HelicopterBehaviour* helicopter(int i, int viewId) {
        for (auto* v : helicopters(i))
            if (v->view()->viewID == viewId) return v;
        return nullptr;
    }
    // Client i's copy of the car (or helicopter) with this view id.
    VehicleBehaviour* car(int i, int viewId) {
        for (auto* v : world(i).findObjectsOfType<VehicleBehaviour>())
            if (!v->gameObject()->destroying() && v->view()->viewID == viewId) return v;
        return nullptr;
    }
    VehicleDamage* damage(int i, int viewId) {
        VehicleBehaviour* c = car(i, viewId);
        return c ? c->GetComponent<VehicleDamage>() : nullptr;
    }
    // The first car of a side ("Soldier" or "Zombie") as client 0 sees it.
    int carOf(const std::string& team, int nth = 0) {
        for (auto* c : cars(0))
            if (c->teamName == team && nth-- == 0) return c->view()->viewID;
        ADD_FAILURE() << "no car of " << team;
        return 0;
    }
    size_t wrecks(int i) {
        size_t n = 0;
        for (auto* w : world(i).findObjectsOfType<VehicleWreck>())
            if (!w->gameObject()->destroying()) ++n;
        return n;
    }

    // Client i's copy of client j's character.
    PlayerNetworkController* player(int i, int j) {
        const int actor = net(j).localActor();
        for (auto* p : world(i).findObjectsOfType<PlayerNetworkController>())
            if (auto* v = p->GetComponent<NetworkView>();
                v && v->ownerActorNr() == actor && !p->gameObject()->destroying())
                return p;
        return nullptr;
    }
    void spawn(int i, const std::string& team) {
        {
            World::Scope scope(world(i));
            rmm(i).SpawnPlayer(team);
        }
        ASSERT_TRUE(stepUntil([&] {
            for (int k = 0; k < size(); ++k)
                if (!player(k, i)) return false;
            return true;
        })) << "every client sees P"
            << i;
        player(i, i)->SpawnProtectionTimer = 0;
        seconds(0.5);
    }
    VehicleDetector* detector(int i) { return VehicleDetector::instance.in(world(i)).get(); }

    // Client i's player gets into the car (asking for it first when another client owns it).
    bool enter(int i, int viewId) {
        bool in = false;
        stepUntil([&] {
            VehicleBehaviour* c = car(i, viewId);
            VehicleDetector* d = detector(i);
            if (!in && c && d) {
                World::Scope scope(world(i));
                // Asked for first, the player gets in as soon as the car is handed over.
                in = d->CurrentVehicle.get() == c->gameObject() ||
                     d->interactWith(*c, true) == VehicleDetector::Interaction::Entered;
            }
            return in;
        });
        EXPECT_TRUE(in) << "P" << i << " gets into car " << viewId;
        return in;
    }
    // Client i's player gets into the car, waits for its engine and drives straight on for `s` seconds
    // (the throttle stays open).
    void enterAndDrive(int i, int viewId, double s) {
        enter(i, viewId);
        seconds(1.5);
        input(i).setAxis("Vertical", 1);
        seconds(s);
    }
    // Networked objects the relay keeps for the room, and its buffered calls.
    size_t roomObjects() {
        const RelayRoom* r = cluster.relay().relay().findRoom(Relay::lobbyKey("eu", "1.0"), "Cars");
        return r ? r->objects.size() : 0;
    }
    size_t roomBufferedCalls() {
        const RelayRoom* r = cluster.relay().relay().findRoom(Relay::lobbyKey("eu", "1.0"), "Cars");
        return r ? r->buffered.size() : 0;
    }
    ScriptedInput& input(int i) { return world(i).system<Input>().scripted(); }
    // Every client's copy of the car sees it driven (or not) by the stream.
    bool everyoneSeesDriven(int viewId, bool driven) {
        return stepUntil([&] {
            for (int k = 0; k < size(); ++k) {
                VehicleBehaviour* c = car(k, viewId);
                if (!c || c->IsBeingDriven != driven) return false;
            }
            return true;
        });
    }

    Cluster cluster;

private:
    static ClusterOptions options(const VehicleMatchOptions& o) {
        ClusterOptions c;
        c.clients = o.clients;
        c.link = o.link;
        c.content = [](Content& content) {
            test::loadShippedContent(content);
            content.addScene("Main", [](GameObject&) {});
        };
        return c;
    }
    void holdOnJoin(int i) {
        GameObject* o = world(i).createObject("Lobby");
        o->AddComponent<HoldMessagesOnJoin>();
        o->dontDestroyOnLoad = true;
    }
    void loadMap(int i) {
        World::Scope scope(world(i));
        Authentication::MyAccount.in(world(i)) = Account{};
        world(i).scenes().loadScene(kVehicleMap);
        GameObject* res = world(i).createObject("Resources");
        res->AddComponent<GameResources>()->ExpForKill = 0.5f;
        step(2);
    }
};

}  // namespace sk::test
