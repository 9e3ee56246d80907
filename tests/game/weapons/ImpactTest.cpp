// Bullets, grenades and explosions: what a hit reaches and what it leaves behind.
#include "game/player/HitBox.h"
#include "game/player/PlayerNetworkController.h"
#include "game/weapons/DamageDelivery.h"
#include "platform/physics/BoxCollider.h"
#include "support/game/WeaponFixture.h"

namespace sk::test {
namespace {

// A bullet from its template at `from` flying along +z.
Bullet* shoot(ArmedWorld& a, const Vector3& from, bool doDamage = true, const std::string& templ = "Bullet") {
    // The quaternion is written w first, so 1, 0, 0, 0 means no turn and the bullet keeps its
    // default heading along +z.
    GameObject* b = a.world->instantiate(templ, from, Quaternion{1, 0, 0, 0});
    auto* bullet = b->GetComponent<Bullet>();
    // Set before the caller steps the world, so the first hit test already sees the flag. Nothing
    // has moved when this function returns.
    bullet->doDamage = doDamage;
    return bullet;
}

// The bullet covers 10 units in a 0.02 second step, which is 500 units per second, and oldPos
// trails one step behind: 10 and 0 after the first step, 20 and 10 after the second.
TEST(BulletFlight, StepsAndTestsTheLastTwoSteps) {
    ArmedWorld a;
    Bullet* b = shoot(a, {0, 1, 0});
    // The bullet destroys itself during the test, so the raw pointer must not be used after the
    // long run below. The Ref reads as null once the object is gone.
    Ref<GameObject> obj = b->gameObject();
    a.step(1, 0.02f);
    EXPECT_NEAR(b->transform()->position().z, 10, 1e-3f);
    EXPECT_NEAR(b->oldPos.z, 0, 1e-3f);
    a.step(1, 0.02f);
    EXPECT_NEAR(b->transform()->position().z, 20, 1e-3f);
    EXPECT_NEAR(b->oldPos.z, 10, 1e-3f);
    // With the two steps above this makes 162 steps, or 3.24 seconds of flight, by which time the
    // bullet must have removed itself without hitting anything.
    a.step(160, 0.02f);
    EXPECT_EQ(obj.get(), nullptr) << "removed after its life";
}

TEST(BulletImpact, WhatEachHitReaches) {
    struct Case {
        const char* name;
        const char* tag;
        bool doDamage;
        float damage;  // reaching the target's receiver
        // How many objects are expected whose template name equals the target's tag, since a decal
        // is looked up by that tag.
        size_t decals;
    };
    // Both a wall and another player's part take the bullet's plain 20. A look-alike still marks
    // what it hits but delivers nothing, while the local player's own character gets neither
    // damage nor a decal.
    const Case cases[] = {
        {"a wall", "Untagged", true, 20, 1},
        {"another player's part", "Remote", true, 20, 1},
        {"the local player's own character", "Player", true, 0, 0},
        {"a look-alike bullet", "Remote", false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArmedWorld a;
        // The box is centred on z = 30 and is 1 deep, so its near face is at 29.5, the value the
        // decal check below relies on. At 10 units a step the bullet crosses that face in its
        // third step, well within the five that are run.
        GameObject* wall = addBox(*a.world, "Target", {0, 1, 30}, {4, 4, 1});
        wall->tag = c.tag;
        auto* rec = wall->AddComponent<DamageRecorder>();
        Ref<GameObject> bullet = shoot(a, {0, 1, 0}, c.doDamage)->gameObject();
        a.step(5);
        EXPECT_EQ(bullet.get(), nullptr) << "a bullet is removed on its first hit";
        EXPECT_FLOAT_EQ(rec->total(), c.damage);
        // At most one delivery is allowed. The total alone would not show whether a damage value
        // had arrived in several parts.
        EXPECT_LE(rec->hits.size(), 1u);
        const std::string decal = c.tag;
        EXPECT_EQ(a.countOf(decal), c.tag == std::string("Player") ? 0u : c.decals);
        for (auto& o : a.world->objects())
            if (o->templateName() == decal) {
                EXPECT_NEAR(o->transform()->position().z, 29.5f, 1e-3f)
                    << "the decal sits where the bullet hit";
            }
    }
}

// The expected 50 is the bullet's 20 plus the part's 30, and it must reach the health as one
// delivery. Two entries of 20 and 30 would fail the size check.
TEST(BulletImpact, HitBoxAddsItsBonusAndPlayerCopiesSoundTheHit) {
    ArmedWorld a;
    GameObject* enemy = a.world->createObject("Enemy");
    enemy->tag = "Remote";
    enemy->transform()->setPosition({0, 0, 20});
    auto* health = enemy->AddComponent<RecordingHealth>();
    GameObject* head = a.world->createObject("Head", enemy->transform());
    // Relative to the enemy at z = 20, this puts the head at (0, 1, 20), level with the bullet
    // fired at height 1. Its near face at 19.5 is crossed in the second step.
    head->transform()->localPosition = {0, 1, 0};
    head->tag = "Remote";
    head->AddComponent<BoxCollider>()->size = {1, 1, 1};
    auto* box = head->AddComponent<HitBox>();
    box->maxDamage = 30;
    box->playerDamage = health;
    shoot(a, {0, 1, 0});
    a.step(4);
    ASSERT_EQ(health->taken.size(), 1u);
    EXPECT_FLOAT_EQ(health->taken[0], 50);
}

TEST(BulletImpact, VehiclesOfTheOtherTeamOnly) {
    for (const char* team : {"Zombie", ""}) {
        SCOPED_TRACE(team);
        ArmedWorld a;
        GameObject* car = addBox(*a.world, "Car", {0, 1, 15}, {3, 2, 3});
        auto* vehicle = car->AddComponent<TestVehicle>();
        vehicle->team = team;
        GameObject* part = addBox(*a.world, "Door", {0, 1, 13}, {1, 1, 0.2f});
        // The door keeps its world place as a child of the car. Its near face is at 12.9 and the
        // car's at 13.5, so the bullet meets the door first and the damage has to find the vehicle
        // from a child object.
        part->transform()->SetParent(car->transform(), true);
        auto* rec = car->AddComponent<DamageRecorder>();
        shoot(a, {0, 1, 0});
        a.step(4);
        const bool enemy = std::string(team) == "Zombie";  // the local player has no team outside a room
        EXPECT_EQ(vehicle->taken.size(), enemy ? 1u : 0u);
        EXPECT_TRUE(rec->hits.empty()) << "a vehicle is damaged through its VehicleDamage, not the message";
    }
}

TEST(BulletImpact, PassesThroughTriggersAndPushesBodies) {
    ArmedWorld a;
    GameObject* zone = addBox(*a.world, "Zone", {0, 1, 10}, {4, 4, 1});
    // The zone spans z = 9.5 to 10.5, directly in the bullet's way. As a trigger it must neither
    // receive the damage nor stop the bullet short of the crate behind it.
    zone->GetComponent<BoxCollider>()->isTrigger = true;
    auto* zoneRec = zone->AddComponent<DamageRecorder>();
    GameObject* crate = addBox(*a.world, "Crate", {0, 1, 25}, {1, 1, 1});
    auto* body = crate->AddComponent<Rigidbody>();
    // Without gravity the crate stays at height 1, in the line of fire, and its later motion along
    // z comes from the hit.
    body->setUseGravity(false);
    auto* crateRec = crate->AddComponent<DamageRecorder>();
    a.step();
    shoot(a, {0, 1, 0});
    a.step(5);
    EXPECT_TRUE(zoneRec->hits.empty());
    ASSERT_EQ(crateRec->hits.size(), 1u);
    // The hit falls in the third step after the shot. These extra steps give physics time to turn
    // the impulse into velocity, and the check asks for more than 1 where 10 divided by 1 gives
    // 10.
    a.step(2);
    EXPECT_GT(body->velocity().z, 1.0f) << "impulse of 10 on a mass of 1";
}

TEST(GrenadeFlight, ExplodesOnContactOrOnItsTimer) {
    {
        SCOPED_TRACE("contact");
        ArmedWorld a;
        GameObject* g = a.world->instantiate("Grenade", {0, 3, 5});
        a.step(120);
        // The grenade is gone and one explosion stands in its place, so contact replaced it rather
        // than merely removing it.
        EXPECT_EQ(a.countOf("Grenade"), 0u);
        ASSERT_EQ(a.countOf("Explosion"), 1u);
        auto* boom = a.world->findObjectOfType<ExplosionDamage>();
        EXPECT_NEAR(boom->transform()->position().y, 0, 0.15f) << "where it met the floor";
        EXPECT_LT(a.world->time().time, 3.0) << "well before the time-out";
        (void)g;
    }
    {
        SCOPED_TRACE("time-out in the air");
        ArmedWorld a;
        GameObject* g = a.world->instantiate("Grenade", {0, 50, 5});
        // With no gravity the grenade hangs at height 50 and touches nothing, which leaves the
        // timer as the only thing that can set it off.
        g->GetComponent<Rigidbody>()->setUseGravity(false);
        // The two runs bracket the timer: after 145 steps the grenade must still be whole, and
        // after 155 it must have exploded exactly once, where it hung and without any turn.
        a.step(145);
        EXPECT_EQ(a.countOf("Explosion"), 0u);
        a.step(10);
        ASSERT_EQ(a.countOf("Explosion"), 1u);
        auto* boom = a.world->findObjectOfType<ExplosionDamage>();
        EXPECT_NEAR(boom->transform()->position().y, 50, 1e-3f);
        EXPECT_LT(Quat::Angle(boom->transform()->rotation(), Quaternion{1, 0, 0, 0}), 0.01f);
    }
}

// A grenade starts close to the shooter's own collider. Unless that pair is ignored it could
// explode on him as it leaves, so the test asks physics about exactly these two colliders.
TEST(GrenadeFlight, LaunchedGrenadeIgnoresItsShooter) {
    ArmedWorld a;
    WeaponScript* w = a.weapon("GrenadeLauncher");
    a.step();
    a.input().mouseDown(0);
    a.step();
    auto* grenade = a.world->findObjectOfType<Projectile>();
    ASSERT_NE(grenade, nullptr);
    auto* mine = grenade->GetComponent<Collider>();
    EXPECT_TRUE(
        a.world->system<Physics>().ignoringCollision(*mine, *a.player->GetComponent<CharacterController>()));
    // Speed is compared, not direction, because the launch follows the weapon's aim. The tolerance
    // of 0.5 leaves room for a small change since the launch.
    EXPECT_NEAR(Vec3::Magnitude(grenade->GetComponent<Rigidbody>()->velocity()),
                w->grenadeLauncher.initialSpeed, 0.5f);
}

// Damage falls in a straight line from 100 at the centre to 0 at radius 5, measured to the nearest
// point of the box: at 2.5 it is 100 * (1 - 2.5 / 5) = 50, and at 4.99 it is 0.2. At 6 nothing is
// delivered, not even a zero.
TEST(ExplosionFallOff, CentreHalfRadiusEdgeAndBeyond) {
    struct Case {
        // A negative value means that the box encloses the centre, where the distance counts as 0
        // and the damage is the full 100.
        float nearest;  // distance from the centre to the box's nearest face
        float damage;
        bool reached;
    };
    for (const Case c :
         {Case{-0.5f, 100, true}, Case{2.5f, 50, true}, Case{4.99f, 0.2f, true}, Case{6, 0, false}}) {
        SCOPED_TRACE(c.nearest);
        ArmedWorld a;
        // The box is 1 wide, so its centre lies half a unit beyond the wanted nearest face. For
        // 2.5 the centre is at x = 3.
        GameObject* t = addBox(*a.world, "Target", {c.nearest + 0.5f, 10, 0}, {1, 1, 1});
        auto* rec = t->AddComponent<DamageRecorder>();
        a.step();
        a.world->instantiate("Explosion", {0, 10, 0});
        // Two steps run but only one hit is accepted, so a blast must not deal its damage again in
        // its second step.
        a.step(2);
        ASSERT_EQ(rec->hits.size(), c.reached ? 1u : 0u);
        if (c.reached) {
            EXPECT_NEAR(rec->hits[0], c.damage, 0.05f);
        }
    }
}

TEST(ExplosionFallOff, NoDamageLeftMeansNoDeliveryAndNoBodyPartBonus) {
    // Blasts that reach a body part with nothing left after the fall-off: a spent blast (no damage)
    // and one with no reach at all inside the part. Neither hands the part's bonus to the health.
    struct Case {
        const char* name;
        float radius, damage;
    };
    for (const Case& c : {Case{"spent", 5, 0}, Case{"no reach", 0, 100}, Case{"full", 5, 100}}) {
        SCOPED_TRACE(c.name);
        ArmedWorld a;
        GameObject* enemy = a.world->createObject("Enemy");
        enemy->tag = "Remote";
        auto* health = enemy->AddComponent<RecordingHealth>();
        GameObject* part = a.world->createObject("Head", enemy->transform());
        // The part sits exactly on the blast's centre, so distance takes nothing off and only the
        // radius or the damage can bring the result to zero.
        part->transform()->setPosition({0, 10, 0});
        part->AddComponent<BoxCollider>()->size = {1, 1, 1};
        auto* box = part->AddComponent<HitBox>();
        box->maxDamage = 30;
        box->playerDamage = health;
        a.step();
        auto* boom = a.world->instantiate("Explosion", {0, 10, 0})->GetComponent<ExplosionDamage>();
        // The fields are changed after instantiate and before the next step, so the blast must
        // read them when it goes off and not when it is created.
        boom->explosionRadius = c.radius;
        boom->explosionDamage = c.damage;
        a.step(2);
        if (c.damage > 0 && c.radius > 0) {
            ASSERT_EQ(health->taken.size(), 1u);
            // The full blast of 100 plus the part's bonus of 30, handed over together.
            EXPECT_FLOAT_EQ(health->taken[0], 130);
        } else {
            // The streamed value is evaluated only when the expectation fails, and then the list
            // has at least one entry, so front() is not called on an empty list.
            EXPECT_TRUE(health->taken.empty()) << health->taken.front();
        }
    }
}

TEST(ExplosionFallOff, RemoteExplosionPushesButDamagesNothing) {
    ArmedWorld a;
    GameObject* crate = addBox(*a.world, "Crate", {2, 10, 0}, {1, 1, 1});
    auto* body = crate->AddComponent<Rigidbody>();
    body->setUseGravity(false);
    auto* rec = crate->AddComponent<DamageRecorder>();
    a.step();
    GameObject* boom = a.world->instantiate("Explosion", {0, 10, 0});
    // The flag has to be set before the first step, because the blast deals its damage within the
    // steps that follow.
    boom->GetComponent<ExplosionDamage>()->isRemote = true;
    a.step(3);
    EXPECT_TRUE(rec->hits.empty());
    // The crate lies on the +x side of the blast, so a positive x velocity means it was pushed
    // away from the centre.
    EXPECT_GT(body->velocity().x, 0.0f);
    a.step(110);
    EXPECT_EQ(a.countOf("Explosion"), 0u) << "removed after its time-out";
}

TEST(ExplosionFallOff, GrenadeHandsItsRemoteFlagToTheExplosion) {
    ArmedWorld a;
    // The box's near face is 1 unit from the grenade's line of fall, where a damaging blast would
    // deal about 80. The empty recorder at the end is therefore due to the flag and not to
    // distance.
    GameObject* t = addBox(*a.world, "Target", {1.5f, 0.5f, 5}, {1, 1, 1});
    auto* rec = t->AddComponent<DamageRecorder>();
    GameObject* g = a.world->instantiate("Grenade", {0, 1, 5});
    g->GetComponent<Projectile>()->isRemote = true;
    a.step(100);
    ASSERT_EQ(a.countOf("Explosion"), 1u);
    EXPECT_TRUE(a.world->findObjectOfType<ExplosionDamage>()->isRemote);
    EXPECT_TRUE(rec->hits.empty());
}

// Two weapons hit the same character in turn, and the record must name the latest one, whether the
// damage came from a bullet or from an explosion.
TEST(KillRecords, TheWeaponThatLastHitACharacterIsKept) {
    ArmedWorld a;
    GameObject* enemy = a.target("Enemy", 6);
    enemy->AddComponent<RecordingHealth>();
    WeaponScript* w = a.weapon("Pistol");
    a.step();
    a.input().mouseDown(0);
    a.step(5);
    a.input().mouseUp(0);
    EXPECT_EQ(w->shotsFired, 1);
    EXPECT_EQ(DamageDelivery::lastWeaponOn(*enemy), "Pistol");
    GameObject* grenade = a.world->instantiate("Grenade", enemy->transform()->position() + Vector3(0, 2, -1));
    // No launcher fired this grenade, so the test names the weapon itself. The explosion has to
    // pass that name on for the record to change from Pistol.
    grenade->GetComponent<Projectile>()->sourceWeapon = "GrenadeLauncher";
    a.step(60);
    EXPECT_EQ(DamageDelivery::lastWeaponOn(*enemy), "GrenadeLauncher");
}

}  // namespace
}  // namespace sk::test
