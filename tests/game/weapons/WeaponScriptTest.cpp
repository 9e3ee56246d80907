// Firing: cadence per gun type, magazine and reserve, reloads, holstering, pellets, knife reach and the
// grenade launcher's one round per grenade.
#include <functional>

#include "game/weapons/WeaponFixture.h"

namespace sk::test {
namespace {

// Hold keeps the button down for the whole run, which suits automatic fire; Taps presses and
// releases it for each attempt.
enum class Trigger { Hold, Taps };

struct CadenceCase {
    const char* name;
    const char* weapon;
    // Runs before the weapon's first step, so the weapon starts with the changed values.
    std::function<void(WeaponScript&)> setup;
    float dt;
    Trigger trigger;
    int frames;  // frames held after the press frame, or the number of taps 0.82 s apart
    int shots;
};

// Starts the weapon, works the trigger as the case asks and returns the shots counted so far. It
// must get a weapon that has not fired yet, because the count is not reset.
int fire(ArmedWorld& a, WeaponScript& w, Trigger trigger, int frames, float dt) {
    a.step(60);  // the weapon starts, and the clock leaves zero behind
    if (trigger == Trigger::Hold) {
        // Counted before the release: the trigger step reads the previous frame's hold, so the
        // frame after a release still fires on the interval.
        a.input().mouseDown(0);
        a.step(1);
        a.step(frames, dt);
        return w.shotsFired;
    } else {
        for (int i = 0; i < frames; ++i) {
            a.input().mouseDown(0);
            a.step(1, dt);
            a.input().mouseUp(0);
            // One press frame of 0.02 s and forty more of the same length make the 0.82 s between
            // taps.
            a.step(40);
        }
    }
    return w.shotsFired;
}

TEST(WeaponCadence, ShotsPerGunTypeAndTrigger) {
    // One frame of 0.2 s at an interval of 0.05 s owes 4 shots. The 49 frames of 0.02 s last 0.98
    // s, which at 0.1 s gives a shot at the start and nine more, so 10. Single-fire weapons give
    // one shot however long the button is held, and the sniper's second tap after 0.82 s comes too
    // soon.
    const CadenceCase cases[] = {
        {"held through one long frame", "M4", [](WeaponScript& w) { w.machineGun.fireRate = 0.05f; }, 0.2f,
         Trigger::Hold, 1, 4},
        {"held for a second at 10 per second", "M4", [](WeaponScript&) {}, 0.02f, Trigger::Hold, 49, 10},
        {"submachine gun held for a second", "MP5", [](WeaponScript& w) { w.machineGun.fireRate = 0.1f; },
         0.02f, Trigger::Hold, 49, 10},
        {"single fire held", "Pistol", [](WeaponScript&) {}, 0.02f, Trigger::Hold, 50, 1},
        {"single fire tapped three times", "Pistol", [](WeaponScript&) {}, 0.02f, Trigger::Taps, 3, 3},
        {"sniper tapped faster than its cadence", "Sniper", [](WeaponScript&) {}, 0.02f, Trigger::Taps, 2, 1},
        {"shotgun held", "Shotgun", [](WeaponScript&) {}, 0.02f, Trigger::Hold, 100, 1},
        {"knife swings", "Knife", [](WeaponScript&) {}, 0.02f, Trigger::Taps, 3, 3},
        {"launcher with one grenade tapped twice", "GrenadeLauncher",
         [](WeaponScript& w) { w.grenadeLauncher.ammoCount = 1; }, 0.02f, Trigger::Taps, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArmedWorld a;
        WeaponScript* w = a.weapon(c.weapon);
        c.setup(*w);
        EXPECT_EQ(fire(a, *w, c.trigger, c.frames, c.dt), c.shots);
    }
}

TEST(WeaponCadence, BurstAfterRestLeavesAtOnce) {
    ArmedWorld a;
    WeaponScript* w = a.weapon("M4");
    a.step();
    a.input().mouseDown(0);
    a.step(2);  // press frame, then the first shot
    EXPECT_EQ(w->shotsFired, 1);
    a.input().mouseUp(0);
    // Fifty steps are 1 s, about ten firing intervals of the M4. The count of 2 below shows that a
    // rest is not saved up as extra shots.
    a.step(50);
    a.input().mouseDown(0);
    a.step(2);
    EXPECT_EQ(w->shotsFired, 2);
}

// Held through long frames, an automatic weapon never fires faster than its rate: in any span of
// held frames there are at most span / interval + 1 shots, and at least span / interval - 1.
TEST(WeaponCadence, LongFramesNeverBeatTheRate) {
    for (const char* weapon : {"M4", "MP5"}) {
        for (const float dt : {0.02f, 0.07f, 0.13f, 0.17f, 0.25f, 0.4f}) {
            SCOPED_TRACE(testing::Message() << weapon << " at frames of " << dt << " s");
            ArmedWorld a;
            WeaponScript* w = a.weapon(weapon);
            a.step(60);
            // For the M4, 0.9 x 30 rounds x 0.1 s gives about 2.7 s of firing, some 27 rounds, so
            // no reload can interrupt the count.
            const float interval = w->machineGun.fireRate;
            // Within one magazine, so the count is the cadence's alone.
            const int frames = static_cast<int>(0.9f * w->machineGun.bulletsPerClip * interval / dt);
            a.input().mouseDown(0);
            a.step(1, dt);  // the press; the trigger step sees the hold from the next frame on
            const double from = a.world->time().time;
            a.step(frames, dt);
            const double span = a.world->time().time - from;  // the world caps a frame's length
            // A span of 0.96 s at 0.1 s allows 9 + 1 = 10 shots, the extra one being the shot that
            // leaves at once. The lower bound of 8 leaves room for shots that have to wait for a
            // frame.
            EXPECT_LE(w->shotsFired, static_cast<int>(span / interval) + 1);
            EXPECT_GE(w->shotsFired, static_cast<int>(span / interval) - 1);
        }
    }
}

TEST(WeaponMagazine, EmptyingSchedulesReloadThatTakesTheRestOfTheReserve) {
    ArmedWorld a;
    WeaponScript* w = a.weapon("M4");
    // Set before the first step, because starting fills the magazine from bulletsPerClip, as the
    // check for 40 rounds confirms.
    w->machineGun.bulletsPerClip = 40;
    w->machineGun.clips = 10;
    w->machineGun.fireRate = 0.05f;
    w->machineGun.reloadTime = 1;
    a.step();
    ASSERT_EQ(w->machineGun.bulletsLeft, 40);
    a.input().mouseDown(0);
    ASSERT_TRUE(stepUntil(
        *a.world, [&] { return w->machineGun.bulletsLeft == 0; }, 5));
    const double emptied = a.world->time().time;
    // Two flags mark two phases: noBullets is set while a reload is pending, isReload while it
    // runs. Both keep the weapon from firing, although the button stays down for the whole test.
    EXPECT_TRUE(w->noBullets);
    EXPECT_FALSE(w->isReload);
    EXPECT_EQ(w->shotsFired, 40);
    ASSERT_TRUE(stepUntil(
        *a.world, [&] { return w->isReload; }, 2));
    EXPECT_NEAR(a.world->time().time - emptied, 1.0, 0.05);
    EXPECT_EQ(w->shotsFired, 40) << "no shot while the magazine is empty or reloading";
    ASSERT_TRUE(stepUntil(
        *a.world, [&] { return !w->isReload; }, 2));
    // The magazine would take 40 rounds but the reserve has only 10, so all 10 move and the
    // reserve ends at zero.
    EXPECT_EQ(w->machineGun.bulletsLeft, 10);
    EXPECT_EQ(w->machineGun.clips, 0);
    EXPECT_FALSE(w->noBullets);
    a.step(60);
    // The held trigger empties the new rounds as well, 40 + 10 = 50. Ten rounds at 0.05 s take 0.5
    // s, well within the 1.2 s stepped.
    EXPECT_EQ(w->shotsFired, 50);
    EXPECT_EQ(w->machineGun.bulletsLeft, 0);
    EXPECT_FALSE(w->noBullets) << "no reserve: the weapon stays empty without a pending reload";
    // These 3 s are longer than the wait of 1 s and the reload of 1 s together, so a reload
    // wrongly scheduled would have shown itself.
    a.step(150);
    EXPECT_FALSE(w->isReload);
}

TEST(WeaponMagazine, ReloadKeyOnlyWhenItCanHelp) {
    struct Case {
        const char* name;
        const char* weapon;
        std::function<void(WeaponScript&)> before;  // after start, before R
        bool reloads;
    };
    const Case cases[] = {
        {"full magazine", "M4", [](WeaponScript&) {}, false},
        {"part-empty with reserve", "M4", [](WeaponScript& w) { w.machineGun.bulletsLeft = 5; }, true},
        {"part-empty, no reserve", "M4",
         [](WeaponScript& w) {
             w.machineGun.bulletsLeft = 5;
             w.machineGun.clips = 0;
         },
         false},
        {"shotgun part-empty", "Shotgun", [](WeaponScript& w) { w.ShotGun.bulletsLeft = 1; }, true},
        {"grenade launcher ignores R", "GrenadeLauncher",
         [](WeaponScript& w) { w.grenadeLauncher.ammoCount = 0; }, false},
        {"knife ignores R", "Knife", [](WeaponScript&) {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArmedWorld a;
        WeaponScript* w = a.weapon(c.weapon);
        a.step();
        c.before(*w);
        // The two accessors give the counts for any gun type, so the checks need not know which
        // settings the weapon uses.
        const int magazine = w->magazine(), reserve = w->reserve();
        a.input().tap("r");
        a.step();
        // Whether R is accepted shows after a single step. The 150 steps that follow let a reload
        // finish and give a refused one time to show any late effect.
        EXPECT_EQ(w->isReload, c.reloads);
        a.step(150);
        EXPECT_FALSE(w->isReload);
        if (!c.reloads) {
            EXPECT_EQ(w->magazine(), magazine);
            EXPECT_EQ(w->reserve(), reserve);
        } else {
            EXPECT_GT(w->magazine(), magazine);
            EXPECT_LT(w->reserve(), reserve);
            // Rounds only move and none are lost or made: an M4 with 5 loaded and 90 in reserve,
            // 95 in all, ends with 30 and 65.
            EXPECT_EQ(w->magazine() + w->reserve(), magazine + reserve);
        }
    }
}

TEST(WeaponMagazine, RDuringReloadStartsNoSecondReload) {
    ArmedWorld a;
    WeaponScript* w = a.weapon("M4");
    w->machineGun.bulletsPerClip = 30;
    // A reserve of 40 tells the outcomes apart: one reload of 30 leaves 10, while a second would
    // take from those 10.
    w->machineGun.clips = 40;
    a.step();
    w->machineGun.bulletsLeft = 0;
    a.input().tap("r");
    a.step();
    ASSERT_TRUE(w->isReload);
    a.step(10);
    a.input().tap("r");
    a.step(200);
    EXPECT_EQ(w->machineGun.bulletsLeft, 30);
    EXPECT_EQ(w->machineGun.clips, 10) << "one reload's worth moved, not two";
}

TEST(WeaponMagazine, ShotgunUsesOneRoundForAllItsPellets) {
    ArmedWorld a;
    WeaponScript* w = a.weapon("Shotgun");
    // Here fractions is the number of pellets per shot, so one round must create five objects.
    w->ShotGun.fractions = 5;
    w->ShotGun.errorAngle = 3;
    a.step();
    const int before = w->ShotGun.bulletsLeft;
    a.input().mouseDown(0);
    a.step();
    a.input().mouseUp(0);
    // A single-fire weapon has fired by the end of the press frame, whereas the M4 needs one frame
    // more.
    EXPECT_EQ(w->ShotGun.bulletsLeft, before - 1);
    EXPECT_EQ(a.countOf("Pellet"), 5u);
    a.step();  // pellets start and take their first step
    const Vector3 forward = w->transform()->forward();
    std::vector<Vector3> dirs;
    for (auto* b : a.world->findObjectsOfType<Bullet>()) {
        const Vector3 d = Vec3::Normalize(b->velocity);
        // The limit is 4.5 degrees. It would still hold if the error of 3 applied on two axes at
        // once, which makes about 4.24.
        EXPECT_LE(Vec3::Angle(forward, d), 3.0f * 1.5f);
        EXPECT_TRUE(b->doDamage);
        dirs.push_back(d);
    }
    ASSERT_EQ(dirs.size(), 5u);
    // Two angles are added so that one pair of pellets with nearly the same direction does not
    // fail the test; all three would have to agree.
    EXPECT_GT(Vec3::Angle(dirs[0], dirs[1]) + Vec3::Angle(dirs[1], dirs[2]), 0.01f) << "the pellets fan out";
}

TEST(WeaponSelection, NoFireWhileHolsteredOrReloading) {
    ArmedWorld a;
    WeaponScript* w = a.weapon("M4");
    a.step();
    w->deselectWeapon();
    a.input().mouseDown(0);
    a.step(20);
    EXPECT_EQ(w->shotsFired, 0);
    // The button is still down from before, so the weapon fires without a new press once it is
    // selected.
    w->selectWeapon();
    a.step(5);
    EXPECT_GT(w->shotsFired, 0);
    a.input().mouseUp(0);
    // The frame after a release still reads the earlier hold and could fire, so it is let pass
    // before the magazine is set to 3.
    a.step();
    w->machineGun.bulletsLeft = 3;
    a.input().tap("r");
    a.step();
    ASSERT_TRUE(w->isReload);
    // Taken once the reload is running, so any later shot comes from the new press.
    const int shots = w->shotsFired;
    a.input().mouseDown(0);
    a.step(10);
    EXPECT_EQ(w->shotsFired, shots);
}

TEST(WeaponSelection, SwitchingAwayDuringReloadMovesNothing) {
    ArmedWorld a;
    WeaponScript* w = a.weapon("M4");
    a.step();
    w->machineGun.bulletsLeft = 3;
    const int reserve = w->machineGun.clips;
    a.input().tap("r");
    a.step();
    ASSERT_TRUE(w->isReload);
    a.step(int(w->machineGun.reloadTime / 0.02f) - 10);  // 0.2 s of the reload left
    w->deselectWeapon();
    // The last 10 steps of the reload fall within these 25, while the object is still active.
    // Deselecting alone must therefore stop the rounds from moving, not the hiding that follows.
    a.step(25);
    w->gameObject()->SetActive(false);
    a.step(100);
    w->gameObject()->SetActive(true);
    w->selectWeapon();
    a.step();
    EXPECT_FALSE(w->isReload);
    EXPECT_EQ(w->machineGun.bulletsLeft, 3);
    EXPECT_EQ(w->machineGun.clips, reserve);
}

// Switching the weapon off without hiding it (a menu over the match) pauses its input but lets a
// reload that is under way finish.
TEST(WeaponSelection, SwitchedOffUnderAMenuAReloadStillFinishes) {
    ArmedWorld a;
    WeaponScript* w = a.weapon("M4");
    a.step();
    w->machineGun.bulletsLeft = 3;
    a.input().tap("r");
    a.step();
    ASSERT_TRUE(w->isReload);
    // Only the component is switched off and the object stays active. That is the difference from
    // the test above, where the weapon is holstered and its reload is given up.
    w->setEnabled(false);
    a.step(150);
    w->setEnabled(true);
    a.step();
    EXPECT_FALSE(w->isReload);
    EXPECT_EQ(w->machineGun.bulletsLeft, w->machineGun.bulletsPerClip);
}

TEST(WeaponAim, AimGlidesAndRunningOrKnifeCannotAim) {
    ArmedWorld a;
    WeaponScript* w = a.weapon("M4");
    a.step();
    a.input().click({10, 10}, 1);
    a.step();
    ASSERT_TRUE(w->aimed);
    a.step();
    // The aim flag is set in the step of the click, and the smaller error angle is checked one
    // step later.
    EXPECT_FLOAT_EQ(w->errorAngle, w->machineGun.AimErrorAngle);
    a.step(100);
    // Position and field of view approach their targets gradually, so they are compared with a
    // tolerance after 2 s.
    EXPECT_NEAR(Vec3::Distance(w->transform()->localPosition, w->Aim.aimPosition), 0, 0.05f);
    EXPECT_NEAR(w->fieldOfView, w->Aim.toFov, 0.5f);

    // The knife gets a world of its own, so the first weapon's aim and input cannot affect it.
    ArmedWorld b;
    WeaponScript* k = b.weapon("Knife");
    b.step();
    b.input().click({10, 10}, 1);
    b.step();
    EXPECT_FALSE(k->aimed);
}

// The shipped knife reaches the same distance at every frame rate: its hit object flies at most
// speed x life, however few frames it lives.
TEST(WeaponKnife, ReachIsTheSameAtEveryFrameRate) {
    struct Case {
        float distance;
        bool hit;
    };
    // The frame lengths differ by a factor of 40. A hit object moved by whole frames could
    // overshoot its range most at 0.2 s, where the target at 4.5 must still be out of reach.
    for (const float dt : {0.005f, 0.02f, 0.05f, 0.1f, 0.2f}) {
        for (const Case c :
             {Case{1.0f, true}, Case{2.0f, true}, Case{3.0f, true}, Case{4.5f, false}, Case{8.0f, false}}) {
            SCOPED_TRACE(testing::Message() << "frame " << dt << " s, target at " << c.distance);
            ArmedWorld a;
            GameObject* t = a.target("Dummy", c.distance);
            auto* rec = t->AddComponent<DamageRecorder>();
            WeaponScript* w = a.weapon("Knife");
            a.step();
            a.input().mouseDown(0);
            a.step(1, dt);
            a.input().mouseUp(0);
            // Covers 0.6 s whatever the frame length, plus two frames because the division is cut
            // to a whole number. At 0.1 s that is about 8 frames.
            a.step(static_cast<int>(0.6f / dt) + 2, dt);
            EXPECT_EQ(w->shotsFired, 1);
            // Exactly one hit is required, so a swing that damages the target twice fails too.
            // Being fatal, the check also guards the read of the first hit below.
            ASSERT_EQ(rec->hits.size(), c.hit ? 1u : 0u);
            if (c.hit) {
                EXPECT_FLOAT_EQ(rec->hits.at(0), 50);
            }
        }
    }
}

// A second press while a swing is on its way is refused; a press after the swing's rest swings again.
TEST(WeaponKnife, OneHitPerSwingHoweverFastThePresses) {
    struct Case {
        const char* name;
        float gap;  // seconds between the two presses
        size_t hits;
    };
    const Case cases[] = {
        {"double tap 0.04 s apart", 0.04f, 1},
        {"second press just before the hit", 0.08f, 1},
        {"second press after the rest", 0.7f, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArmedWorld a;
        // At 1.5 the target is well within reach, so the number of hits depends on the timing of
        // the presses alone.
        auto* rec = a.target("Dummy", 1.5f)->AddComponent<DamageRecorder>();
        WeaponScript* w = a.weapon("Knife");
        a.step();
        const float dt = 0.01f;
        a.input().mouseDown(0);
        a.step(1, dt);
        a.input().mouseUp(0);
        // One frame is taken off because the first press already used one: a gap of 0.04 s is 4
        // frames of 0.01 s, the press and about 3 more.
        a.step(static_cast<int>(c.gap / dt) - 1, dt);
        a.input().mouseDown(0);
        a.step(1, dt);
        a.input().mouseUp(0);
        a.step(100, dt);
        EXPECT_EQ(rec->hits.size(), c.hits);
        // A refused press must not count as a shot either, so shots and hits have to agree.
        EXPECT_EQ(static_cast<size_t>(w->shotsFired), c.hits);
    }
}

TEST(WeaponGrenadeLauncher, OneRoundLaunchesOneGrenadeHoweverLongTheFrame) {
    ArmedWorld a;
    WeaponScript* w = a.weapon("GrenadeLauncher");
    w->grenadeLauncher.ammoCount = 1;
    w->grenadeLauncher.shotDelay = 0.3f;
    // Reloading is made so short that several shots would fit into the long frame below. Only the
    // single round can then limit the launches.
    w->grenadeLauncher.reloadTime = 0.02f;
    w->grenadeLauncher.waitBeforeReload = 0;
    // Makes the launcher automatic, so the held trigger keeps asking for shots.
    w->singleFire = false;
    a.step();
    a.input().mouseDown(0);
    a.step(1, 0.02f);
    a.step(1, 0.3f);  // one long frame with the trigger held
    // These 0.6 s outlast the launch delay of 0.3 s, so a delayed grenade has left before the
    // counts are checked.
    a.step(30);
    EXPECT_EQ(w->grenadeLauncher.ammoCount, 0);
    EXPECT_EQ(w->shotsFired, 1);
}

TEST(WeaponGrenadeLauncher, DelayAndReloadTiming) {
    {
        SCOPED_TRACE("no delay, last grenade: no reload");
        ArmedWorld a;
        WeaponScript* w = a.weapon("GrenadeLauncher");
        w->grenadeLauncher.ammoCount = 1;
        a.step();
        a.input().mouseDown(0);
        a.step();
        EXPECT_EQ(w->grenadeLauncher.ammoCount, 0);
        EXPECT_EQ(a.countOf("Grenade"), 1u);
        // With no grenade left there is nothing to load, so the shot starts no reload.
        EXPECT_FALSE(w->isReload);
    }
    {
        SCOPED_TRACE("0.3 s delay: reload at the press, grenade 0.3 s later");
        ArmedWorld a;
        WeaponScript* w = a.weapon("GrenadeLauncher");
        // Two grenades, so that one remains after the shot and a reload follows.
        w->grenadeLauncher.ammoCount = 2;
        w->grenadeLauncher.shotDelay = 0.3f;
        a.step();
        a.input().mouseDown(0);
        a.step();
        a.input().mouseUp(0);
        EXPECT_TRUE(w->isReload);
        // The round is taken at the press and not at the launch, so the count is already down
        // while no grenade exists yet.
        EXPECT_EQ(w->grenadeLauncher.ammoCount, 1);
        EXPECT_EQ(a.countOf("Grenade"), 0u);
        // Fourteen steps after the press are 0.28 s, just short of the delay of 0.3 s; the two
        // after them bring it to 0.32 s.
        a.step(14);
        EXPECT_EQ(a.countOf("Grenade"), 0u);
        a.step(2);
        EXPECT_EQ(a.countOf("Grenade"), 1u);
    }
}

}  // namespace
}  // namespace sk::test
