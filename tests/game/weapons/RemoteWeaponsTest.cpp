// Other players' shots on the shipped characters, across clients on a link with delay, jitter and loss:
// every template carries a replay object per catalogue weapon, and a shooter's shots of every gun type
// come back on the watchers as exactly the look-alikes he fired, harmless, with their sound - even of a
// weapon the watcher does not carry.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game/player/PlayerDamage.h"
#include "game/player/PlayerNetworkController.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WeaponCatalogue.h"
#include "game/weapons/WeaponManager.h"
#include "game/weapons/WeaponScript.h"
#include "game/weapons/WeaponSync.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/net/NetworkView.h"
#include "support/game/MatchCluster.h"

namespace sk::test {
namespace {

// The loss and jitter matter here: the test compares exact numbers of shots, so a lost or late
// message must not cost or add a look-alike.
const LinkConditions kRemoteLink{.delayMs = 50, .jitterMs = 25, .lossPercent = 10};

// A failed load is reported here and gives an empty list, so value() is not read from an error. A
// caller that loops over the result has to check that it is not empty, or it would pass without
// testing anything.
std::vector<Weapon> catalogue(World& w) {
    auto all = WeaponCatalogue::load(w.content());
    EXPECT_TRUE(all.ok());
    return all.ok() ? all.value() : std::vector<Weapon>{};
}

// Checks both character templates on their own, without a match. The child count and the lookup by
// name work together: each catalogue weapon has its replay, and the holder has no other children.
TEST(RemoteWeapons, EveryCharacterCarriesAReplayForEveryCatalogueWeapon) {
    MatchCluster m(1);
    World& w = m.world(0);
    World::Scope scope(w);
    const std::vector<Weapon> weapons = catalogue(w);
    ASSERT_FALSE(weapons.empty());
    for (const char* templ : {"playerPrefab", "playerPrefabTwo"}) {
        SCOPED_TRACE(templ);
        GameObject* character = w.instantiate(templ, {0, 50, 0});
        ASSERT_NE(character, nullptr);
        auto* pnc = character->GetComponent<PlayerNetworkController>();
        ASSERT_NE(pnc, nullptr);
        Transform* holder = pnc->thirdPersonWeapons.get();
        ASSERT_NE(holder, nullptr) << "the replication component knows the holder";
        EXPECT_EQ(holder->childCount(), static_cast<int>(weapons.size()));
        for (const Weapon& entry : weapons) {
            SCOPED_TRACE(entry.Name);
            // The replay is found by the weaponName inside the prefab, which need not equal the
            // catalogue's Name. The first-person weapon is created just to read it, and the name
            // is copied before the object is destroyed.
            GameObject* fp = w.instantiate(entry.Prefab);
            const std::string weaponName = fp->GetComponentInChildren<WeaponScript>(true)->weaponName;
            w.destroy(fp);
            Transform* t = holder->Find(weaponName);
            ASSERT_NE(t, nullptr) << "named exactly the weapon's weaponName";
            auto* sync = t->gameObject()->GetComponent<WeaponSync>();
            ASSERT_NE(sync, nullptr);
            EXPECT_NE(sync->firePoint.get(), nullptr);
            // The replay's own transform would satisfy the null check, so it is ruled out
            // separately.
            EXPECT_NE(sync->firePoint.get(), t) << "a fire point of its own";
            EXPECT_NE(sync->muzzleFlash.get(), nullptr);
            EXPECT_NE(t->gameObject()->GetComponent<AudioSource>(), nullptr);
        }
        w.destroy(character);
    }
}

// The shooter (client 0) carries every weapon; the watchers carry the default loadout, without the
// Sniper. Everyone stands south of the shooter, who fires north at an empty wall.
struct Range {
    MatchCluster m{3, kRemoteLink};
    std::vector<Weapon> weapons;
    // Look-alikes seen on each client, by template, each object counted once.
    std::map<std::string, int> seen[3];
    // The objects found by the previous scan. The addresses are only compared and not followed,
    // because the objects behind them may be gone by the next scan.
    std::set<const GameObject*> lastFrame[3];

    Range() {
        EXPECT_TRUE(m.startMatch("TDM", 10));
        weapons = catalogue(m.world(0));
        std::vector<std::string> names;
        for (const Weapon& w : weapons)
            names.push_back(w.Name);
        // The loadout is set on the shooter's world alone and before he joins a team, so that his
        // character is created with every weapon. The other two worlds keep the default.
        EXPECT_TRUE(WeaponCatalogue::setLoadout(m.world(0), names).ok());
        m.seconds(0.5);
        m.menu(0).JoinTeam(0);
        m.menu(1).JoinTeam(1);
        m.menu(2).JoinTeam(0);
        // The characters must exist before place() moves them, since own() gives null until a
        // player has spawned.
        m.seconds(1);
        place(0, {0, 0.05f, 0});
        place(1, {-6, 0.05f, -12});
        place(2, {6, 0.05f, -12});
        m.seconds(1);
    }
    GameObject* own(int i) { return m.menu(i).Player.get(); }
    // Moves a client's own character and turns it to face +z, which is north here. The shooter
    // stands at z = 0 and the watchers at z = -12, behind him and off to the sides.
    void place(int i, Vector3 feet) {
        own(i)->transform()->setPosition(feet);
        own(i)->transform()->setRotation(Quaternion{1, 0, 0, 0});
    }
    // Finds the shooter's character in client i's world by the owner's actor number. It gives null
    // while no copy exists, and a copy that is being destroyed is passed over.
    PlayerNetworkController* copyOfShooter(int i) {
        const int actor = m.net(0).localActor();
        for (auto* pnc : m.world(i).findObjectsOfType<PlayerNetworkController>())
            if (auto* v = pnc->GetComponent<NetworkView>();
                v && v->ownerActorNr() == actor && !pnc->gameObject()->destroying())
                return pnc;
        return nullptr;
    }
    // Sorts the shots in each world into damaging and look-alike and counts each one when it first
    // appears. An object is new if the previous scan did not have it, so a bullet that flies for
    // many frames still counts once. A scan has to follow every step, or a short-lived shot could
    // be missed.
    void scan() {
        for (int i = 0; i < 3; ++i) {
            std::set<const GameObject*> now;
            for (auto& o : m.world(i).objects()) {
                if (o->destroying()) continue;
                const bool lookAlike =
                    (o->GetComponent<Bullet>() && !o->GetComponent<Bullet>()->doDamage) ||
                    (o->GetComponent<Projectile>() && o->GetComponent<Projectile>()->isRemote);
                const bool real = (o->GetComponent<Bullet>() && o->GetComponent<Bullet>()->doDamage) ||
                                  (o->GetComponent<Projectile>() && !o->GetComponent<Projectile>()->isRemote);
                if (!lookAlike && !real) continue;
                now.insert(o.get());
                // Damaging shots get the prefix "real ", which keeps them apart from look-alikes
                // made from the same template.
                if (!lastFrame[i].count(o.get())) ++seen[i][(real ? "real " : "") + o->templateName()];
            }
            lastFrame[i] = std::move(now);
        }
    }
    // Steps and scans together, so use this one while shots are being counted; the cluster's own
    // stepping does not scan. Adding 0.5 rounds to the nearest frame: 2.5 seconds gives 125
    // frames.
    void seconds(double s) {
        for (int f = 0; f < static_cast<int>(s / 0.02 + 0.5); ++f) {
            m.cluster.step();
            scan();
        }
    }
};

// Goes through the shooter's weapons one by one: select, wait until the watchers show it, fire
// briefly, then compare what each world saw. What the shooter's own world counted is the expected
// number, so the test needs no fire rate or pellet count of its own.
TEST(RemoteWeapons, EveryGunTypeIsReplayedAsExactlyTheShotsFired) {
    Range r;
    auto* manager = r.own(0)->GetComponentInChildren<WeaponManager>();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(r.m.cluster.stepUntil([&] { return manager->allWeapons.size() == r.weapons.size(); }));
    // The watchers carry the default loadout: no Sniper of their own to take its look from.
    for (int i : {1, 2})
        for (auto& w : r.own(i)->GetComponentInChildren<WeaponManager>()->allWeapons)
            ASSERT_NE(w->weaponName, "Sniper") << i;
    for (int k = 0; k < static_cast<int>(manager->allWeapons.size()); ++k) {
        WeaponScript* weapon = manager->allWeapons[static_cast<size_t>(k)].get();
        SCOPED_TRACE(weapon->weaponName);
        // Weapon keys count from 1, so index 1 is selected with "2". The first weapon is already
        // in hand and needs no key.
        if (k > 0) r.m.world(0).system<Input>().scripted().tap(std::to_string(k + 1));
        ASSERT_TRUE(r.m.cluster.stepUntil(
            [&] {
                // The weapon must be in hand and ready to fire, and both watchers' copies must
                // show it. Firing earlier could put the shot on a copy that still holds the
                // previous weapon.
                if (!weapon->gameObject()->activeInHierarchy() || !weapon->canFire) return false;
                for (int i : {1, 2}) {
                    PlayerNetworkController* c = r.copyOfShooter(i);
                    if (!c || !c->currentActiveWeapon || c->currentActiveWeapon->name != weapon->weaponName)
                        return false;
                }
                return true;
            },
            5))
            << "the watchers show the weapon the shooter holds";
        // Only the counts are cleared, not the objects of the last scan. A leftover shot from the
        // previous weapon is therefore still known and is not counted again for this one.
        for (auto& s : r.seen)
            s.clear();
        const size_t soundsBefore1 = r.m.world(1).system<AudioSystem>().played().size();
        (void)soundsBefore1;
        // Fire north, slightly up, for a moment.
        r.m.world(0).system<Input>().scripted().mouseDown(0);
        r.seconds(0.25);
        r.m.world(0).system<Input>().scripted().mouseUp(0);
        // The shots reach the watchers late, and lost messages take longer still. This wait lets
        // them all arrive before the counts are compared.
        r.seconds(2.5);

        // The sum over all templates with the prefix, since rfind with position 0 tests only the
        // start of the name. Shots from every template the weapon uses are included.
        int fired = 0;
        for (auto& [templ, n] : r.seen[0])
            if (templ.rfind("real ", 0) == 0) fired += n;
        if (weapon->GunType == gunType::KNIFE) {
            EXPECT_GE(fired, 1) << "the knife hit on the shooter's client";
        } else {
            ASSERT_GE(fired, 1) << "the shooter fired";
        }
        for (int i : {1, 2}) {
            SCOPED_TRACE(i);
            int realHere = 0;
            for (auto& [templ, n] : r.seen[i])
                if (templ.rfind("real ", 0) == 0) realHere += n;
            EXPECT_EQ(realHere, 0) << "only the shooter's client has damaging shots";
            // Sums every entry without looking at the prefix, which is right only because damaging
            // shots were just found to be zero on this client.
            int lookAlikes = 0;
            for (auto& [templ, n] : r.seen[i])
                lookAlikes += n;
            if (weapon->GunType == gunType::KNIFE)
                EXPECT_EQ(lookAlikes, 0) << "a knife swing spawns nothing";
            else
                EXPECT_EQ(lookAlikes, fired) << "one look-alike per shot, pellet or grenade";
        }
        // Each watcher heard the shot on the shooter's copy.
        for (int i : {1, 2}) {
            // Not checked for null, because the wait before firing already required this copy and
            // its active weapon to be there.
            PlayerNetworkController* c = r.copyOfShooter(i);
            auto* sync = c->currentActiveWeapon->GetComponent<WeaponSync>();
            EXPECT_FALSE(sync->fireAudio.empty());
            EXPECT_GE(r.m.world(i).system<AudioSystem>().countPlayed(sync->fireAudio.name), 1u) << i;
            EXPECT_EQ(sync->mismatched, 0);
            EXPECT_EQ(sync->dropped, 0) << "the shooter's real cadence is never cut";
        }
    }
    // Nobody took damage from any of it.
    for (int i = 0; i < 3; ++i)
        for (auto* pd : r.m.world(i).findObjectsOfType<PlayerDamage>())
            EXPECT_GE(pd->currentHp, 100) << i;
}

}  // namespace
}  // namespace sk::test
