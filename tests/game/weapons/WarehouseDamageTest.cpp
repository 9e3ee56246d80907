// Damage on the shipped characters in the Warehouse, across clients on a link with delay, jitter and
// loss: shots reach the body parts through the movement capsule, one hit is one damage call, a blast
// reaches a character once, and a team swap for a dead or leaving character costs nothing extra.
#include <gtest/gtest.h>

#include "game/player/HitBox.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerNetworkController.h"
#include "game/player/RagdollController.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/ExplosionDamage.h"
#include "game/weapons/WeaponManager.h"
#include "game/weapons/WeaponScript.h"
#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RaycastHit.h"
#include "platform/store/PlayerPrefs.h"
#include "support/game/MatchCluster.h"

namespace sk::test {
namespace {

const LinkConditions kWarehouseLink{.delayMs = 40, .jitterMs = 20, .lossPercent = 10};

// Two players in a Warehouse match: client 0 a Soldier, client 1 a Zombie standing 6 units in front of
// him, both past their spawn protection.
struct Duel {
    MatchCluster m{2, kWarehouseLink};

    Duel() {
        EXPECT_TRUE(m.startMatch("TDM", 10));
        m.seconds(0.5);
        m.menu(0).JoinTeam(0);
        m.menu(1).JoinTeam(1);
        EXPECT_TRUE(m.cluster.stepUntil([&] { return copy(0, 1) && copy(1, 0); }));
        place(0, {0, 0.05f, 0}, 0);
        place(1, {0, 0.05f, 6}, 180);
        for (int i = 0; i < 2; ++i)
            own(i)->GetComponent<PlayerNetworkController>()->SpawnProtectionTimer = 0;
        EXPECT_TRUE(m.cluster.stepUntil([&] {
            return !copy(0, 1)->IsSpawnProtected && !copy(1, 0)->IsSpawnProtected &&
                   Vec3::Distance(copy(0, 1)->transform()->position(), own(1)->transform()->position()) <
                       0.01f;
        }));
    }
    GameObject* own(int i) { return m.menu(i).Player.get(); }
    // Client i's copy of client j's character.
    PlayerNetworkController* copy(int i, int j) {
        const int actor = m.net(j).localActor();
        for (auto* pnc : m.world(i).findObjectsOfType<PlayerNetworkController>())
            if (auto* v = pnc->GetComponent<NetworkView>();
                v && v->ownerActorNr() == actor && !pnc->gameObject()->destroying())
                return pnc;
        return nullptr;
    }
    PlayerDamage* health(int i, int j) {
        auto* c = copy(i, j);
        return c ? c->GetComponent<PlayerDamage>() : nullptr;
    }
    void place(int i, Vector3 feet, float yaw) {
        own(i)->transform()->setPosition(feet);
        own(i)->transform()->setRotation(Quat::Euler(0, yaw, 0));
    }
    // A damaging bullet from the shipped template, fired on client `shooter` from 5 units in front of
    // the point, straight at it.
    void shoot(int shooter, Vector3 at, int damage) {
        World::Scope scope(m.world(shooter));
        const Vector3 from = at + Vector3(0, 0, -5);
        GameObject* o = m.world(shooter).instantiate("Bullet", from, Quat::LookRotation(at - from));
        auto* b = o->GetComponent<Bullet>();
        b->damage = damage;
        b->doDamage = true;
    }
    size_t count(int i, const std::string& templ) {
        size_t n = 0;
        for (auto& o : m.world(i).objects())
            n += !o->destroying() && o->templateName() == templ;
        return n;
    }
};

TEST(WarehouseDamage, EveryCopyLetsShotsThroughTheCapsuleToTheBodyParts) {
    Duel d;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            GameObject& character = *d.copy(i, j)->gameObject();
            EXPECT_EQ(character.layer, Physics::IgnoreRaycastLayer) << i << " sees " << j;
        }
    // On the shooter's client a ray at the Zombie's chest and head meets a body part, not the capsule.
    World::Scope scope(d.m.world(0));
    d.m.world(0).system<Physics>().syncTransforms();
    const Vector3 feet = d.copy(0, 1)->transform()->position();
    for (float height : {0.9f, 1.75f}) {
        RaycastHit hit;
        ASSERT_TRUE(
            d.m.world(0).system<Physics>().raycast(feet + Vector3(0, height, -5), Vec3::forward, hit, 10))
            << height;
        EXPECT_NE(hit.collider->GetComponent<HitBox>(), nullptr) << height;
    }
}

TEST(WarehouseDamage, OneBulletIsOneDamageCallWithTheNearestPartsBonus) {
    struct Case {
        const char* part;
        float height;  // above the feet
        float taken;   // 20 from the bullet plus the part's bonus, counted once
    };
    const Case cases[] = {{"head", 1.75f, 50}, {"body", 0.9f, 20}};
    for (const Case& c : cases) {
        Duel d;
        d.shoot(0, d.copy(0, 1)->transform()->position() + Vector3(0, c.height, 0), 20);
        ASSERT_TRUE(d.m.cluster.stepUntil([&] { return d.health(1, 1)->currentHp < 100; })) << c.part;
        d.m.seconds(1);
        for (int i = 0; i < 2; ++i)
            EXPECT_FLOAT_EQ(d.health(i, 1)->currentHp, 100 - c.taken) << c.part << " on client " << i;
        EXPECT_EQ(d.m.world(1).log().count("died"), 0u) << c.part;
    }
}

TEST(WarehouseDamage, APersonsOwnWeaponReachesTheOtherPlayersBodyParts) {
    // No computer-player helper here: the template alone must give the character a working weapon.
    Duel d;
    GameObject& shooter = *d.own(0);
    auto* manager = shooter.GetComponentInChildren<WeaponManager>();
    ASSERT_NE(manager, nullptr) << "the template carries the weapon holder";
    ASSERT_TRUE(d.m.cluster.stepUntil([&] {
        return manager->SelectedWeapon && manager->SelectedWeapon->gameObject()->activeInHierarchy();
    }));
    // Aim at the Zombie's chest and hold the trigger for a moment.
    GameObject* view = manager->gameObject()->transform()->parent()->gameObject();
    const Vector3 chest = d.copy(0, 1)->transform()->position() + Vector3(0, 1.0f, 0);
    view->transform()->setRotation(Quat::LookRotation(chest - view->transform()->position()));
    d.m.world(0).system<Input>().scripted().mouseDown(0);
    d.m.seconds(0.3);
    d.m.world(0).system<Input>().scripted().mouseUp(0);
    ASSERT_TRUE(d.m.cluster.stepUntil([&] { return d.health(1, 1)->currentHp < 100; }, 3))
        << "the person's shots reach the hit boxes";
}

TEST(WarehouseDamage, ABlastReachesACharacterOnceFromItsNearestBodyPart) {
    struct Case {
        Vector3 offset;  // of the blast from the Zombie's feet
        float nearest;   // distance to the nearest body part's bounds
        bool lethal;
    };
    // The body capsule's bounds reach 0.35 sideways and up to 1.5; the head's from 1.55 to 1.95.
    const Case cases[] = {
        {{1.35f, 0.9f, 0}, 1.0f, false},  // 1 unit from the body: one delivery of 80
        {{0, 0.75f, 0}, 0.0f, false},     // inside the body: the full 100 leaves the player at 0
        {{0, 2.95f, 0}, 1.0f, true},      // 1 unit above the head: 80 plus the head's 30 kill
        {{4.25f, 0.9f, 0}, 3.9f, false},  // 3.9 units: 22, far from lethal
    };
    for (const Case& c : cases) {
        Duel d;
        const Vector3 at = d.copy(0, 1)->transform()->position() + c.offset;
        float amount = 0;
        {
            World::Scope scope(d.m.world(0));
            amount = d.m.world(0)
                         .instantiate("Explosion", at)
                         ->GetComponent<ExplosionDamage>()
                         ->damageAt(c.nearest);
        }
        ASSERT_TRUE(d.m.cluster.stepUntil(
            [&] { return d.health(1, 1) == nullptr || d.health(1, 1)->currentHp < 100; }));
        d.m.seconds(1);
        if (c.lethal) {
            EXPECT_EQ(d.health(1, 1), nullptr) << c.nearest << ": the character is gone";
            EXPECT_EQ(d.count(1, "playerCorpse"), 1u) << c.nearest;
        } else {
            ASSERT_NE(d.health(1, 1), nullptr) << c.nearest;
            EXPECT_NEAR(d.health(1, 1)->currentHp, 100 - amount, 0.5f) << c.nearest;
            EXPECT_NEAR(d.health(0, 1)->currentHp, 100 - amount, 0.5f) << c.nearest;
        }
    }
}

TEST(WarehouseDamage, ATeamSwapWhileDeadOrLeavingChangesOnlyTheTeam) {
    struct Case {
        const char* name;
        bool killedFirst;  // a lethal hit lands first; the swap comes 0.1 s after the death
        int swaps;         // swaps in one frame
        int deaths;        // the "Deaths" the player ends with
    };
    const Case cases[] = {
        {"swap 0.1 s after dying", true, 1, 1},
        {"two swaps 0.1 s after dying", true, 2, 1},
        {"two swaps in one frame", false, 2, 0},
    };
    for (const Case& c : cases) {
        Duel d;
        const int storedBefore = d.m.world(1).system<PlayerPrefs>().getInt("Deaths");
        if (c.killedFirst) {
            {
                World::Scope scope(d.m.world(0));
                d.health(0, 1)->TotalDamage(500);
            }
            ASSERT_TRUE(d.m.cluster.stepUntil([&] { return d.count(1, "playerCorpse") == 1; })) << c.name;
            d.m.seconds(0.1);
            ASSERT_TRUE(d.m.menu(1).Player) << c.name << ": still being removed";
        }
        {
            World::Scope scope(d.m.world(1));
            for (int s = 0; s < c.swaps; ++s)
                d.m.menu(1).SwapTeams(s % 2 == 0 ? "Soldier" : "Zombie");
        }
        const std::string team = c.swaps % 2 == 1 ? "Soldier" : "Zombie";
        d.m.seconds(1);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(d.count(i, "playerCorpse"), 1u) << c.name << " on client " << i;
            EXPECT_EQ(d.copy(i, 1), nullptr) << c.name << " on client " << i;
        }
        int countdowns = 0;
        for (auto* r : d.m.world(1).findObjectsOfType<RagdollController>())
            countdowns += r->gui;
        EXPECT_EQ(countdowns, 1) << c.name;
        // The countdown (5 s) ends in one respawn, in the last team named.
        ASSERT_TRUE(d.m.cluster.stepUntil([&] { return d.copy(0, 1) != nullptr; }, 7)) << c.name;
        d.m.seconds(2);
        EXPECT_EQ(d.count(1, "playerPrefab") + d.count(1, "playerPrefabTwo"), 2u) << c.name;
        EXPECT_EQ(d.m.menu(1).Player->templateName(), team == "Soldier" ? "playerPrefab" : "playerPrefabTwo")
            << c.name;
        std::string written;
        d.m.net(0).findPlayer(d.m.net(1).localActor())->get(MatchKeys::TeamName, written);
        EXPECT_EQ(written, team) << c.name;
        int32_t deaths = -1;
        d.m.net(0).findPlayer(d.m.net(1).localActor())->get(MatchKeys::Deaths, deaths);
        EXPECT_EQ(deaths, c.deaths) << c.name;
        EXPECT_EQ(d.m.world(1).system<PlayerPrefs>().getInt("Deaths"), storedBefore + 1) << c.name;
    }
}

}  // namespace
}  // namespace sk::test
