// Replayed shots of another player: harmless tracers, pellets with a fixed spread, a harmless grenade
// at the shooter's speed, and relayed numbers no weapon fires refused.
#include <cmath>
#include <limits>
#include "game/weapons/WeaponSync.h"

#include "platform/audio/AudioSource.h"
#include "support/game/WeaponFixture.h"

namespace sk::test {
namespace {

// Stands in for another player as this client sees him: a tagged character with a controller, a
// switched-off first-person weapon under it, and a third-person object whose WeaponSync points at
// that weapon. Tests fire by sending the sync object a handler name and one number.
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
    // Searches the whole world, which works because nothing but the replay fires in these tests.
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
        // With no spread only rounding may separate the two directions. Otherwise the limit is 1.5
        // times the angle, since 3 degrees on two axes at once would give about 4.24, still under
        // 4.5.
        if (angle == 0)
            EXPECT_LT(off, 0.01f);
        else
            EXPECT_LE(off, angle * 1.5f);
    }
}

TEST(WeaponReplay, ShotgunPelletsSpreadThreeDegreesWhateverTheShootersSpread) {
    ThirdPerson t("Shotgun");
    // Far above the fixed three degrees, so a replay that took its spread from the shooter's
    // weapon would soon break the 4.5 degree limit below.
    t.sync->firstPersonWeapon->ShotGun.errorAngle = 30;
    // The number sent is the pellet count, hence the five bullets expected.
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
    // Looked up before any step, so the grenade must exist as soon as the message returns.
    auto* grenade = t.a.world->findObjectOfType<Projectile>();
    ASSERT_NE(grenade, nullptr);
    EXPECT_TRUE(grenade->isRemote);
    // The grenade starts close to the shooter's own capsule and would hit it at once if this pair
    // could collide.
    EXPECT_TRUE(t.a.world->system<Physics>().ignoringCollision(
        *grenade->GetComponent<Collider>(), *t.character->GetComponent<CharacterController>()));
    t.a.step();
    // The tolerance leaves room for what one frame of physics does to the launch speed.
    EXPECT_NEAR(Vec3::Magnitude(grenade->GetComponent<Rigidbody>()->velocity()), 20, 1.0f);
}

TEST(WeaponReplay, NumbersNoWeaponFiresAreRefused) {
    ThirdPerson t("Shotgun");
    // NaN needs its own case because every ordered comparison with it is false, so a plain "too
    // small or too big" test would let it through.
    for (float v : {-1.0f, 1e9f, std::nanf("")})
        t.sync->gameObject()->SendMessage("syncShotGun", v);
    t.sync->gameObject()->SendMessage("syncMachineGun", std::numeric_limits<float>::infinity());
    t.a.step();
    EXPECT_TRUE(t.bullets().empty());
    // Three shotgun numbers and the infinite angle; each refusal is counted, none is merged.
    EXPECT_EQ(t.sync->refused, 4);
    EXPECT_TRUE(t.a.world->log().contains("not replayed"));
}

TEST(WeaponReplay, AHandlerOfAnotherGunTypeIsIgnored) {
    // 0 and 20 are values the matching handlers replay in the tests above, so in those rows only
    // the gun type can be the reason for ignoring the call.
    struct Case {
        const char* weapon;
        const char* handler;
        float value;
    };
    // A peer asking a rifle for 64 pellets, a knife for a tracer, a shotgun for a grenade.
    const Case cases[] = {{"M4", "syncShotGun", 64},
                          {"Knife", "syncMachineGun", 0},
                          {"Shotgun", "syncGrenadeLauncher", 20},
                          {"GrenadeLauncher", "syncShotGun", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.weapon) + " " + c.handler);
        ThirdPerson t(c.weapon);
        t.sync->gameObject()->SendMessage(c.handler, c.value);
        t.a.step();
        EXPECT_TRUE(t.bullets().empty());
        EXPECT_EQ(t.a.world->findObjectOfType<Projectile>(), nullptr);
        // A wrong gun type has its own counter, apart from the one for refused numbers.
        EXPECT_EQ(t.sync->mismatched, 1);
        EXPECT_EQ(t.sync->GetComponent<AudioSource>()->isPlaying(), false) << "no sound either";
    }
}

TEST(WeaponReplay, ShotsFasterThanTwiceTheCadenceAreDropped) {
    // The M4 fires every 0.1 s. Ten replays a frame for 2 s: at most twice its cadence plays.
    ThirdPerson flood("M4");
    // The limits below are worked out from this interval, so the test stops here if it differs.
    ASSERT_FLOAT_EQ(flood.sync->shotInterval(), 0.1f);
    int spawned = 0;
    for (int frame = 0; frame < 100; ++frame) {
        for (int k = 0; k < 10; ++k)
            flood.sync->gameObject()->SendMessage("syncMachineGun", 1.0f);
        spawned += static_cast<int>(flood.bullets().size());
        // Removed before the next count, or a bullet still in flight would be counted again.
        for (Bullet* b : flood.bullets())
            flood.a.world->destroy(b->gameObject());
        flood.a.step();
    }
    // Twice the cadence is one shot per 0.05 s, so 2 s allow 40. The burst allowance may come on
    // top, and the rest of the 1000 messages must be dropped.
    EXPECT_GE(spawned, 40);
    EXPECT_LE(spawned, 40 + static_cast<int>(WeaponSync::kBurst));
    EXPECT_GE(flood.sync->dropped, 1000 - 40 - static_cast<int>(WeaponSync::kBurst));

    // At the weapon's own cadence nothing is dropped, even when jitter bunches three shots together.
    ThirdPerson fair("M4");
    for (int burst = 0; burst < 20; ++burst) {
        // All three arrive in one frame, so the limiter has to accept three at once and have room
        // for three more 0.3 s later.
        for (int k = 0; k < 3; ++k)
            fair.sync->gameObject()->SendMessage("syncMachineGun", 1.0f);
        fair.a.step(15);  // 0.3 s: the three shots' worth
    }
    EXPECT_EQ(fair.sync->dropped, 0);
}

TEST(WeaponReplay, TheFlashGoesOutWhenTheWeaponIsHiddenMidFlash) {
    ThirdPerson t("M4");
    GameObject* flash = t.a.world->createObject("MuzzleFlash", t.sync->transform());
    t.sync->muzzleFlash = flash;
    t.sync->gameObject()->SendMessage("syncMachineGun", 0.0f);
    ASSERT_TRUE(flash->activeSelf()) << "the shot shows the flash";
    t.sync->gameObject()->SetActive(false);  // the shooter switches weapons within the 0.04 s
    // Five frames are 0.1 s, longer than the flash lasts, and all of them pass while the weapon is
    // inactive.
    t.a.step(5);
    t.sync->gameObject()->SetActive(true);
    t.a.step();
    // Reads the flash's own flag: hiding the weapon leaves that flag alone, so a flash still
    // switched on would reappear with its parent.
    EXPECT_FALSE(flash->activeSelf()) << "shown again with the weapon, the flash stays out";
}

}  // namespace
}  // namespace sk::test
