// Replayed shots of another player: harmless tracers, pellets with a fixed spread, a harmless grenade
// at the shooter's speed, and relayed numbers no weapon fires refused.
#include <cmath>
#include <limits>
#include "game/weapons/WeaponSync.h"

#include "support/game/WeaponFixture.h"
#include "platform/audio/AudioSource.h"

namespace sk::test {
namespace {

struct ThirdPerson {
    ArmedWorld a;
    GameObject* character = nullptr;
    WeaponSync* sync = nullptr;

    explicit ThirdPerson(const char* firstPerson) {
        character = a.world->createObject("OtherPlayer");
        character->tag = "Remote";
        character->transform()->setPosition({5, 0, -3});  // clear of the fixture's own player
        auto* capsule = character->AddComponent<CharacterController>();
        capsule->center = {0, 1, 0};
        GameObject* fp = a.world->instantiate(firstPerson, {5, 1.5f, -3});
        fp->transform()->SetParent(character->transform(), true);
        fp->SetActive(false);  // another player's first-person weapon is never active here
        GameObject* tp = a.world->createObject(firstPerson, character->transform());
        tp->transform()->localPosition = {0.3f, 1.4f, 0.5f};
        tp->AddComponent<AudioSource>();
        sync = tp->AddComponent<WeaponSync>();
        sync->firstPersonWeapon = fp->GetComponent<WeaponScript>();
        a.step();
    }
    std::vector<Bullet*> bullets() const { return a.world->findObjectsOfType<Bullet>(); }
};

TEST(WeaponReplay, MachineGunTracerFollowsTheMuzzleWithinTheAngle) {
    for (float angle : {0.0f, 3.0f}) {
        SCOPED_TRACE(angle);
        ThirdPerson t("M4");
        t.sync->gameObject()->SendMessage("syncMachineGun", angle);
        t.a.step();
        auto bullets = t.bullets();
        ASSERT_EQ(bullets.size(), 1u);
        EXPECT_FALSE(bullets[0]->doDamage);
        const float off = Vec3::Angle(t.sync->transform()->forward(), Vec3::Normalize(bullets[0]->velocity));
        if (angle == 0)
            EXPECT_LT(off, 0.01f);
        else
            EXPECT_LE(off, angle * 1.5f);
    }
}

TEST(WeaponReplay, ShotgunPelletsSpreadThreeDegreesWhateverTheShootersSpread) {
    ThirdPerson t("Shotgun");
    t.sync->firstPersonWeapon->ShotGun.errorAngle = 30;
    t.sync->gameObject()->SendMessage("syncShotGun", 5.0f);
    t.a.step();
    auto bullets = t.bullets();
    ASSERT_EQ(bullets.size(), 5u);
    for (auto* b : bullets) {
        EXPECT_FALSE(b->doDamage);
        EXPECT_LE(Vec3::Angle(t.sync->transform()->forward(), Vec3::Normalize(b->velocity)), 4.5f);
    }
}

TEST(WeaponReplay, GrenadeIsHarmlessFliesAtTheShootersSpeedAndMissesTheShooter) {
    ThirdPerson t("GrenadeLauncher");
    t.sync->gameObject()->SendMessage("syncGrenadeLauncher", 20.0f);
    auto* grenade = t.a.world->findObjectOfType<Projectile>();
    ASSERT_NE(grenade, nullptr);
    EXPECT_TRUE(grenade->isRemote);
    EXPECT_TRUE(Physics::GetIgnoreCollision(*grenade->GetComponent<Collider>(),
                                            *t.character->GetComponent<CharacterController>()));
    t.a.step();
    EXPECT_NEAR(Vec3::Magnitude(grenade->GetComponent<Rigidbody>()->velocity()), 20, 1.0f);
}

TEST(WeaponReplay, NumbersNoWeaponFiresAreRefused) {
    ThirdPerson t("Shotgun");
    for (float v : {-1.0f, 1e9f, std::nanf("")})
        t.sync->gameObject()->SendMessage("syncShotGun", v);
    t.sync->gameObject()->SendMessage("syncMachineGun", std::numeric_limits<float>::infinity());
    t.a.step();
    EXPECT_TRUE(t.bullets().empty());
    EXPECT_EQ(t.sync->refused, 4);
    EXPECT_TRUE(t.a.world->log().contains("not replayed"));
}

}  // namespace
}  // namespace sk::test
