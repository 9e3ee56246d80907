// Aim, sway, movement lag and camera recoil of the shipped weapons in a shipped character's hands,
// at several frame times.
#include <gtest/gtest.h>

#include <cmath>

#include "game/player/WalkSway.h"
#include "game/weapons/CharacterFixture.h"
#include "platform/core/Random.h"

namespace sk::test {
namespace {

// Names must match the templates' weaponName, since Armed looks weapons up by it. The first entry
// is the one in hand after the default construction.
const std::vector<std::string> kAll = {"M4",   "MP5", "Sniper", "Pistol", "Shotgun", "GrenadeLauncher",
                                       "Knife"};
constexpr float kRestFov = 65;  // the shipped camera's

// A character whose weapons can be looked up by name and drawn. Tests that pass a single name get
// that weapon in hand at once, with no switch to wait for.
struct Armed : Character {
    explicit Armed(const std::vector<std::string>& loadout = kAll) : Character("playerPrefab", 5, loadout) {
        // At the default frame time of 0.02 s these 30 frames are 0.6 s, so tests begin after the
        // draw and not in the middle of it.
        step(30);  // the first weapon is drawn
    }
    WeaponScript* selected() const { return manager()->SelectedWeapon.get(); }
    WeaponScript* weapon(const std::string& name) const {
        for (auto& w : manager()->allWeapons)
            if (w.get() && w->weaponName == name) return w.get();
        return nullptr;
    }
    // Switches with the number key of the carried position and waits for the switch to end.
    WeaponScript* draw(const std::string& name) {
        for (size_t i = 0; i < manager()->allWeapons.size(); ++i)
            if (manager()->allWeapons[i]->weaponName == name) {
                // Tapping the key of the weapon already in hand is skipped, so the call also works
                // when nothing has to change.
                if (manager()->index != static_cast<int>(i)) {
                    // Keys count from 1 and positions from 0: with a loadout of Sniper and M4, the
                    // M4 sits at index 1 and is drawn with "2".
                    input().tap(std::to_string(i + 1));
                    stepUntil(
                        *world,
                        [&] {
                            // Selection alone is not enough: the weapon must also have started and
                            // be active, or a test would read fields such as defaultFov before the
                            // weapon had set them up.
                            WeaponScript* w = selected();
                            return w && w->weaponName == name && w->started() &&
                                   w->gameObject()->activeInHierarchy();
                        },
                        3);
                    step(2);
                }
                return selected();
            }
        return nullptr;
    }
    // Measured in the parent's space against the weapon's own rest, so the character walking
    // through the world adds nothing to it.
    Vector3 offset(const WeaponScript& w) const { return w.transform()->localPosition - w.defaultPosition; }
};

TEST(WeaponAim, EveryShippedWeaponHasItsAimRecordAndStaysWithinItsLagBox) {
    // Before the knife, shotgun and launcher had aim records, their default five-second glide let
    // the movement lag pile up seven units behind the view.
    for (const std::string& name : kAll) {
        SCOPED_TRACE(name);
        Armed a({name});
        WeaponScript* w = a.selected();
        ASSERT_NE(w, nullptr);
        EXPECT_LE(w->Aim.smoothTime, 0.5f) << "an authored glide";
        EXPECT_LE(w->Aim.toFov, kRestFov);
        a.input().setAxis("Vertical", 1);
        float worst = 0;
        // 150 frames are 3 s, and the peak over all of them is kept, so an overshoot that later
        // settles still counts against the bound.
        for (int i = 0; i < 150; ++i) {
            a.step();
            worst = std::max(worst, Vec3::Magnitude(a.offset(*w)));
        }
        // The factor sits just above the square root of 2, about 1.414: two axes may both be at
        // maxAmount, which puts the weapon in a corner of the box.
        EXPECT_LE(worst, w->SmoothMovement.maxAmount * 1.42f + 1e-3f);
        EXPECT_NEAR(a.offset(*w).z, -w->SmoothMovement.maxAmount, 0.02f) << "forward draws the weapon back";
        a.input().setAxis("Vertical", 0);
        a.step(150);
        EXPECT_LT(Vec3::Magnitude(a.offset(*w)), 0.01f) << "and it comes back";
    }
}

TEST(WeaponAim, GlideTowardTheAimAndTheZoomByTheFrameOverTheSmoothTime) {
    struct Case {
        float dt, smoothTime;
    };
    // The fractions are 0.05, 0.2, 0.5 and, for the last, 5 cut down to 1, which must land on the
    // aim without passing it.
    const Case cases[] = {{0.005f, 0.1f}, {0.02f, 0.1f}, {0.05f, 0.1f}, {0.05f, 0.01f} /* completes */};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.dt << " / " << k.smoothTime);
        Armed a({"Sniper"});
        WeaponScript* w = a.selected();
        ASSERT_NE(w, nullptr);
        w->Aim.smoothTime = k.smoothTime;
        // Both starting values are read before aiming begins, because the expected result is a
        // blend from them after a single frame.
        const Vector3 from = w->glidePosition;
        const float fov0 = a.view()->fieldOfView;
        EXPECT_FLOAT_EQ(fov0, kRestFov);
        w->aimed = true;
        a.step(1, k.dt);
        // With a zoom from 65 to 20, a frame of 0.02 s over 0.1 s gives 0.2, and so a field of
        // view of 65 - 0.2 * 45 = 56.
        const float f = std::min(1.0f, k.dt / k.smoothTime);
        EXPECT_LT(Vec3::Distance(w->glidePosition, Vec3::Lerp(from, w->Aim.aimPosition, f)), 1e-5f);
        EXPECT_NEAR(a.view()->fieldOfView, Mathf::Lerp(fov0, static_cast<float>(w->Aim.toFov), f), 1e-3f)
            << "the player's camera zooms";
        EXPECT_FLOAT_EQ(
            a.find("LookObject/CameraBob/MainCamera/Weapons")->GetComponent<WalkSway>()->bobbingAmount,
            w->Aim.aimBobbingAmount);
    }
}

TEST(WeaponAim, TheSameMouseSpeedSwaysAlikeAtAnyFrameRateAndTheLagLikewise) {
    struct Case {
        float dt;
    };
    const Case cases[] = {{0.005f}, {1 / 60.0f}, {0.04f}, {0.05f}};
    float swayAt[4] = {}, lagAt[4] = {};
    for (int i = 0; i < 4; ++i) {
        const float dt = cases[i].dt;
        SCOPED_TRACE(dt);
        Armed a({"M4"});
        WeaponScript* w = a.selected();
        ASSERT_NE(w, nullptr);
        // 200 pixels a second to the right, for a third of a second; forward on the stick.
        const int frames = static_cast<int>(std::lround((1 / 3.0f) / dt));
        a.input().setAxis("Vertical", 0.6f);
        for (int f = 0; f < frames; ++f) {
            // The pixels scale with the frame, 1 at 0.005 s and 10 at 0.05 s, so the speed stays
            // the same while the movement per frame does not.
            a.input().moveMouseBy({200 * dt, 0});
            a.step(1, dt);
        }
        swayAt[i] = Quat::EulerAngles(w->transform()->localRotation).y;
        lagAt[i] = w->lagOffset.z;
        EXPECT_GT(swayAt[i], 0.5f) << "it sways at all";
    }
    // The shortest frame time is the reference for the three others.
    for (int i = 1; i < 4; ++i) {
        EXPECT_NEAR(swayAt[i], swayAt[0], 0.15f) << cases[i].dt;
        EXPECT_NEAR(lagAt[i], lagAt[0], 0.01f) << cases[i].dt;
    }
}

TEST(WeaponRecoil, AThousandSeededKicksPerGunTypeStayInTheirRanges) {
    struct Case {
        gunType type;
        float xLo, xHi, yLo, yHi;  // for a shake of 6
    };
    const Case cases[] = {{gunType::MACHINE_GUN, -6, 0, -6, 6},
                          {gunType::SHOTGUN, -9, -6, 2, 3},
                          {gunType::GRENADE_LAUNCHER, -9, -6, 2, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.type));
        // A fixed seed draws the same thousand kicks on each run, so the range checks can't fail
        // by chance now and then.
        Random random(42);
        // The extremes start the wrong way round, so the first kick replaces all four.
        float xMin = 1e9f, xMax = -1e9f, yMin = 1e9f, yMax = -1e9f;
        for (int i = 0; i < 1000; ++i) {
            const Vector3 kick = WeaponScript::kickFor(k.type, 6, random);
            EXPECT_EQ(kick.z, 0);
            xMin = std::min(xMin, kick.x), xMax = std::max(xMax, kick.x);
            yMin = std::min(yMin, kick.y), yMax = std::max(yMax, kick.y);
        }
        EXPECT_GE(xMin, k.xLo);
        EXPECT_LE(xMax, k.xHi);
        EXPECT_GE(yMin, k.yLo);
        EXPECT_LE(yMax, k.yHi);
        // ...and fill them: a draw stuck at one end would pass the bounds alone.
        EXPECT_LT(xMin, k.xLo + 0.05f * (k.xHi - k.xLo));
        // The outer 5% at both ends must be reached. For the machine gun's x, 6 wide, that means a
        // kick below -5.7 and one above -0.3.
        EXPECT_GT(xMax, k.xHi - 0.05f * (k.xHi - k.xLo));
        EXPECT_LT(yMin, k.yLo + 0.05f * (k.yHi - k.yLo));
        EXPECT_GT(yMax, k.yHi - 0.05f * (k.yHi - k.yLo));
    }
}

TEST(WeaponRecoil, ANewKickIsNotCutShortByTheResetOfTheOneBefore) {
    Armed a({"Shotgun"});
    WeaponScript* w = a.selected();
    ASSERT_NE(w, nullptr);
    const Quaternion rest = w->camDefaultRotation;
    // This hold ends at 0.1 s. The second kick starts at 0.08 s and holds until 0.18 s, so the
    // check at 0.12 s falls between the two ends.
    w->startCameraKick({-8, 2, 0}, 0.1f);
    a.step(4);  // 0.08 s
    w->startCameraKick({-7, 3, 0}, 0.1f);
    a.step(2);  // past the first kick's hold
    // Despite its name camPos is a rotation, the one the camera is heading for. It returns to rest
    // as soon as the hold ends, while the camera itself gets another 100 frames to follow.
    EXPECT_LT(Quat::Angle(w->camPos, Quat::Euler(-7, 3, 0)), 1e-3f) << "the second kick still holds";
    a.step(5);
    EXPECT_LT(Quat::Angle(w->camPos, rest), 1e-3f);
    a.step(100);
    EXPECT_LT(Quat::Angle(a.camera()->transform()->localRotation, rest), 0.01f);
}

TEST(WeaponRecoil, ASwitchMidKickOrMidZoomLeavesTheViewExactlyAtRestForTheNextWeapon) {
    Armed a({"Sniper", "M4"});
    WeaponScript* sniper = a.selected();
    ASSERT_NE(sniper, nullptr);
    ASSERT_EQ(sniper->weaponName, "Sniper");
    const Quaternion rest = a.camera()->transform()->localRotation;
    sniper->aimed = true;
    a.step(3);  // part way into the zoom
    sniper->startCameraKick({-5, 4, 0}, 0.05f);
    a.step(1);
    // These two checks prove the view is really turned and zoomed before the switch. Without them
    // the rest checks below could pass on a view that never moved.
    ASSERT_GT(Quat::Angle(a.camera()->transform()->localRotation, rest), 0.1f);
    ASSERT_LT(a.view()->fieldOfView, kRestFov - 1);

    WeaponScript* m4 = a.draw("M4");
    ASSERT_NE(m4, nullptr);
    // Compared exactly, not within a tolerance: a small remainder would become the next weapon's
    // idea of rest and could add up over many switches.
    EXPECT_EQ(a.camera()->transform()->localRotation, rest);
    EXPECT_FLOAT_EQ(a.view()->fieldOfView, kRestFov);
    EXPECT_FLOAT_EQ(m4->defaultFov, kRestFov) << "the next weapon starts from the same rest";
    EXPECT_EQ(m4->camDefaultRotation, rest);
    EXPECT_FALSE(sniper->aimed);
}

TEST(WeaponAim, AWeaponHiddenWhileZoomedGivesTheViewItsRestBack) {
    Armed a({"Sniper"});
    WeaponScript* sniper = a.selected();
    ASSERT_NE(sniper, nullptr);
    sniper->aimed = true;
    a.step(30);
    ASSERT_NEAR(a.view()->fieldOfView, 20, 0.5f);
    // Deactivating the object directly bypasses the manager's switch, so the view has to be
    // restored by the hiding itself.
    sniper->gameObject()->SetActive(false);  // as entering a vehicle hides it
    a.step();
    EXPECT_FLOAT_EQ(a.view()->fieldOfView, kRestFov);
    EXPECT_FALSE(sniper->aimed);
}

}  // namespace
}  // namespace sk::test
