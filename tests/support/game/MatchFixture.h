// A small match for the health and replication tests: N clients in one room on the in-process relay,
// each with a match manager on its "Network" object, spawn points per team, and a character template
// with a health component, replication, a head hit box and a corpse template with a short countdown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/accounts/Authentication.h"
#include "game/accounts/GameResources.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/CharacterAnimation.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerNetworkController.h"
#include "game/player/RagdollController.h"
#include "platform/anim/Animation.h"
#include "platform/anim/AnimationClip.h"
#include "platform/core/Renderer.h"
#include "platform/core/Str.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "support/net/Cluster.h"

namespace sk::test {

inline constexpr float kHeadBonus = 30;
inline constexpr int kCountdown = 2;
inline const Vector3 kTeam1Spawn{0, 0, 0};
inline const Vector3 kTeam2Spawn{0, 0, 40};

// Stand-ins for components only one kind of copy keeps (found by their type names).
struct OwnerOnlyPart : Component {
    SK_COMPONENT(OwnerOnlyPart)
};
struct RemoteOnlyPart : Component {
    SK_COMPONENT(RemoteOnlyPart)
};
// Stands in for the third-person body's head aim, which the owner's copy drops.
struct HeadLookController : Component {
    SK_COMPONENT(HeadLookController)
};

// The character: a root with its view, capsule, health and replication; a body that is hidden at
// death with a head hit box; an aim point; first-person arms (owner only); a third-person body with
// its animation player, shoulders and weapons. The corpse: a death-view camera and a visible mesh.
inline void addCharacterTemplates(Content& content) {
    auto character = [](GameObject& root) {
        World& w = root.world();
        root.tag = "Player";
        root.AddComponent<NetworkView>();
        root.AddComponent<CapsuleCollider>();
        GameObject* body = w.createObject("Body", root.transform());
        body->AddComponent<Renderer>();
        GameObject* head = w.createObject("Head", body->transform());
        head->transform()->localPosition = {0, 1.7f, 0};
        auto* box = head->AddComponent<BoxCollider>();
        box->size = {0.4f, 0.4f, 0.4f};
        box->isTrigger = true;
        GameObject* look = w.createObject("LookTarget", root.transform());
        look->transform()->localPosition = {0, 1.6f, 2};
        w.createObject("Arms", root.transform());
        GameObject* third = w.createObject("ThirdPerson", root.transform());
        auto* anim = third->AddComponent<Animation>();
        for (const char* clip : {"idle", "Walk", "RunForward", "Reload", "Aim"})
            anim->AddClip(AnimationClip{clip, 1.0f, WrapMode::Default});
        third->AddComponent<HeadLookController>();
        GameObject* shoulderR = w.createObject("ShoulderR", third->transform());
        GameObject* shoulderL = w.createObject("ShoulderL", third->transform());
        w.createObject("Mesh", third->transform())->AddComponent<Renderer>();
        GameObject* weapons = w.createObject("Weapons", third->transform());
        w.createObject("AK47", weapons->transform());
        w.createObject("Knife", weapons->transform());
        root.AddComponent<OwnerOnlyPart>();
        root.AddComponent<RemoteOnlyPart>();
        auto* pd = root.AddComponent<PlayerDamage>();
        pd->ragdoll = "testCorpse";
        pd->bloodyScreen = "bloodyScreen";
        pd->hitMarkTexture = "hitMark";
        pd->hitBoxes.push_back({Ref<Collider>(box), kHeadBonus});
        root.AddComponent<CharacterAnimation>()->animationSyncHelper = "idle";
        auto* pnc = root.AddComponent<PlayerNetworkController>();
        pnc->lookTarget = look->transform();
        pnc->RenderersToDisableOnEnterVehicle = {"Body"};
        pnc->headLookController = third;
        pnc->shoulderR = shoulderR->transform();
        pnc->shoulderL = shoulderL->transform();
        pnc->thirdPersonWeapons = weapons->transform();
        pnc->animationSpeed.runSpeed = 1.5f;
        pnc->animationSpeed.crouchSpeed = 0.5f;
        pnc->remoteObjectsToDeactivate = {"Arms"};
        pnc->remoteScriptsToDeactivate = {"OwnerOnlyPart"};
        pnc->localObjectsToDeactivate = {"ThirdPerson/Mesh"};
        pnc->localScriptsToDeactivate = {"RemoteOnlyPart"};
    };
    content.addTemplate("testCharacter", character);
    content.addTemplate("testCharacterTwo", character);
    content.addTemplate("testCorpse", [](GameObject& root) {
        World& w = root.world();
        GameObject* cam = w.createObject("DeathCam", root.transform());
        w.createObject("Mesh", root.transform())->AddComponent<Renderer>();
        auto* rc = root.AddComponent<RagdollController>();
        rc->cam = cam;
        rc->timer = kCountdown;
    });
}

// Records the kill-feed messages its object receives, as "message argument".
struct FeedRecorder : Component {
    std::vector<std::string> lines;
    void Awake() override {
        for (const char* name : {"PlayerFellDown", "AddKillNotification"})
            onMessage(name, [this, name](const MessageArg& a) {
                std::string text;
                messageArgAs(a, text);
                lines.push_back(str(name, " ", text));
            });
    }
};

struct MatchOptions {
    int clients = 3;
    std::string mode = "TDM";
    LinkConditions link{};
};

class Match {
public:
    explicit Match(MatchOptions o = {}) : mode_(o.mode), cluster_(clusterOptions(o)) {
        RoomOptions room;
        room.maxPlayers = 12;
        room.customRoomProperties = {{MatchKeys::GameMode, mode_},
                                     {MatchKeys::RoundDuration, int32_t(10)},
                                     {MatchKeys::MapName, std::string("Arena")}};
        for (int i = 0; i < o.clients; ++i) {
            EXPECT_TRUE(cluster_.connect(i));
            cluster_.net(i).setNickName(str("P", i));
            EXPECT_TRUE(i == 0 ? cluster_.createRoom(0, "Arena", room) : cluster_.joinRoom(i, "Arena"));
        }
        for (int i = 0; i < o.clients; ++i)
            buildScene(i);
        cluster_.step(5);
    }

    Cluster& cluster() { return cluster_; }
    World& world(int i) { return cluster_.world(i); }
    NetworkClient& net(int i) { return cluster_.net(i); }
    RoomMultiplayerMenu& rmm(int i) { return *menus_.at(static_cast<size_t>(i)).get(); }
    const std::vector<std::string>& feed(int i) {
        return world(i).findWithTag("Network")->GetComponent<FeedRecorder>()->lines;
    }
    int size() const { return static_cast<int>(menus_.size()); }

    // Builds the map scene of a client that is in the room (a late joiner too).
    void buildScene(int i) {
        World::Scope scope(world(i));
        GameObject* res = world(i).createObject("Resources");
        res->AddComponent<GameResources>()->ExpForKill = 0.5f;
        GameObject* p1 = world(i).createObject("Team1Spawn");
        p1->transform()->setPosition(kTeam1Spawn);
        GameObject* p2 = world(i).createObject("Team2Spawn");
        p2->transform()->setPosition(kTeam2Spawn);
        GameObject* network = world(i).createObject("Network");
        network->tag = "Network";
        auto* m = network->AddComponent<RoomMultiplayerMenu>();
        network->AddComponent<FeedRecorder>();
        m->playerPrefab = "testCharacter";
        m->playerPrefabTwo = "testCharacterTwo";
        m->team_1.spawnPoints = {p1->transform()};
        m->team_2.spawnPoints = {p2->transform()};
        m->allSpawnPoints = {p1->transform(), p2->transform()};
        if (menus_.size() <= static_cast<size_t>(i)) menus_.resize(static_cast<size_t>(i) + 1);
        menus_[static_cast<size_t>(i)] = Ref<RoomMultiplayerMenu>(m);
        Authentication::MyAccount.in(world(i)) = Account{};
    }

    int lateJoin() {
        int i = cluster_.addClient();
        EXPECT_TRUE(cluster_.connect(i));
        cluster_.net(i).setNickName(str("P", i));
        EXPECT_TRUE(cluster_.joinRoom(i, "Arena"));
        buildScene(i);
        cluster_.step(5);
        return i;
    }

    // Client i's copy of client j's character (null when there is none).
    PlayerNetworkController* copy(int i, int j) {
        const int actor = net(j).localActor();
        for (auto* pnc : world(i).findObjectsOfType<PlayerNetworkController>())
            if (auto* v = pnc->GetComponent<NetworkView>();
                v && v->ownerActorNr() == actor && !pnc->gameObject()->destroying())
                return pnc;
        return nullptr;
    }
    PlayerDamage* health(int i, int j) {
        auto* c = copy(i, j);
        return c ? c->GetComponent<PlayerDamage>() : nullptr;
    }

    // Client i spawns into the team; every client sees the character. Without `protect` the spawn
    // protection is cut short and every copy sees it off.
    void spawn(int i, const std::string& team, bool protect = false) {
        {
            World::Scope scope(world(i));
            rmm(i).SpawnPlayer(team);
        }
        ASSERT_TRUE(cluster_.stepUntil([&] {
            for (int k = 0; k < size(); ++k)
                if (!copy(k, i)) return false;
            return true;
        })) << "every client sees P"
            << i << "'s character";
        if (protect) return;
        copy(i, i)->SpawnProtectionTimer = 0;
        ASSERT_TRUE(cluster_.stepUntil([&] {
            for (int k = 0; k < size(); ++k)
                if (!copy(k, i) || copy(k, i)->IsSpawnProtected) return false;
            return true;
        })) << "every copy of P"
            << i << " sees the protection off";
    }

    // Client `shooter` hits its copy of `victim`'s character with the damage.
    void hit(int shooter, int victim, float damage) {
        World::Scope scope(world(shooter));
        PlayerDamage* pd = health(shooter, victim);
        ASSERT_NE(pd, nullptr);
        pd->TotalDamage(damage);
    }

    int playerInt(int i, const char* key) {
        int32_t v = 0;
        net(i).localPlayer().get(key, v);
        return v;
    }
    int roomInt(int i, const char* key) {
        int32_t v = 0;
        if (net(i).room()) net(i).room()->get(key, v);
        return v;
    }
    // Client i's view of player j's property.
    int playerIntSeenBy(int i, int j, const char* key) {
        int32_t v = 0;
        if (const NetPlayer* p = net(i).findPlayer(net(j).localActor())) p->get(key, v);
        return v;
    }
    void step(int frames = 1) { cluster_.step(frames); }
    bool stepUntil(const std::function<bool()>& pred, double s = 5) { return cluster_.stepUntil(pred, s); }

private:
    static ClusterOptions clusterOptions(const MatchOptions& o) {
        ClusterOptions c;
        c.clients = o.clients;
        c.link = o.link;
        c.content = addCharacterTemplates;
        return c;
    }
    std::string mode_;
    Cluster cluster_;
    std::vector<Ref<RoomMultiplayerMenu>> menus_;
};

}  // namespace sk::test
