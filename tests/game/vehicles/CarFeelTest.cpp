// How the shipped car drives, on a flat track with ramps at the game's physics step: it settles and
// stays parked, goes where the stick says, accelerates, tops out and brakes within its tuning, keeps
// its wheels down in a full-lock turn, climbs what it should, and covers the same road at any frame rate.
#include <gtest/gtest.h>

#include <cmath>

#include "CarTrack.h"
#include "game/weapons/Bullet.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Rigidbody.h"

namespace sk::test {
namespace {

float upright(const CarTrack::Car& c) {
    return Vec3::Dot(c.object->transform()->up(), Vec3::up);
}

TEST(CarFeel, SettlesWithinASecondAndStaysParked) {
    CarTrack t;
    CarTrack::Car car = t.spawn({0, 0.5f, 0}, 0, 0);
    t.world.run(1.0, 0.02f);
    const Vector3 settled = car.position();
    EXPECT_GT(upright(car), 0.999f);
    float bounce = 0;
    for (int i = 0; i < 25; ++i) {
        t.world.step(0.02f);
        bounce = std::max(bounce, Vec3::Distance(car.position(), settled));
    }
    EXPECT_LT(bounce, 0.01f) << "still bouncing after 1 s";
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(car.controller->wheelGrounded(i)) << "wheel " << i;
    // Held up by its springs, the chassis well clear of the floor.
    EXPECT_GT(car.object->GetComponent<BoxCollider>()->bounds().min().y, 0.2f);
    const Vector3 parked = car.position();
    t.world.run(10.0, 0.02f);
    EXPECT_LT(Vec3::Distance(car.position(), parked), 0.01f) << "a parked car drifts";
    // The wheels shown where they touch the floor.
    for (auto& w : car.controller->wheels)
        EXPECT_NEAR(w->position().y, car.controller->tuning.wheelRadius, 0.03f);
}

TEST(CarFeel, DrivesAlongPlusZAndTurnsRightWithPositiveHorizontal) {
    struct Case {
        float vertical, horizontal;
        double seconds;
        float minZ, maxZ;  // travel along z
        int turn;          // sign of the heading change (yaw degrees)
    };
    const Case cases[] = {
        {1, 0, 3, 10, 40, 0}, {-1, 0, 3, -20, -3, 0}, {1, 1, 1.5, 1, 10, 1}, {1, -1, 1.5, 1, 10, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "Vertical " << k.vertical << " Horizontal " << k.horizontal);
        CarTrack t;
        CarTrack::Car car = t.spawn({0, 0.2f, -100});
        t.enter(car);
        const Vector3 start = car.position();
        t.drive(k.vertical, k.horizontal);
        t.world.run(k.seconds, 0.02f);
        const Vector3 d = car.position() - start;
        EXPECT_GT(d.z, k.minZ);
        EXPECT_LT(d.z, k.maxZ);
        float yaw = car.object->transform()->eulerAngles().y;
        if (yaw > 180) yaw -= 360;
        if (k.turn == 0) {
            EXPECT_NEAR(yaw, 0, 1.0f);
            EXPECT_NEAR(d.x, 0, 0.3f);
        } else {
            EXPECT_GT(yaw * k.turn, 20) << "yaw " << yaw;
            EXPECT_GT(d.x * k.turn, 1) << "right is +x";
        }
    }
}

TEST(CarFeel, AcceleratesTopsOutAndBrakesWithinItsTuning) {
    CarTrack t;
    CarTrack::Car car = t.spawn({0, 0.2f, -400});
    t.enter(car);
    t.drive(1);
    const double to15 = t.timeUntil([&] { return car.speed() >= 15; }, 10);
    EXPECT_GE(to15, 3.0);
    EXPECT_LE(to15, 5.0);
    t.world.run(15.0, 0.02f);
    EXPECT_NEAR(car.speed(), 25, 2) << "top speed forward";
    // Braking from 20: stopped within 20 units.
    t.drive(0);
    ASSERT_GT(t.timeUntil([&] { return car.speed() <= 20; }, 30), 0);
    const Vector3 from = car.position();
    t.drive(-1);
    ASSERT_GT(t.timeUntil([&] { return car.speed() <= 0.2f; }, 10), 0);
    EXPECT_LT(Vec3::Distance(car.position(), from), 20) << "braking distance from 20 u/s";
    // Holding the pedal on turns the brake into reverse, up to its own top speed.
    t.world.run(8.0, 0.02f);
    EXPECT_NEAR(car.speed(), -8, 1) << "top speed in reverse";
}

TEST(CarFeel, FullLockAtFifteenKeepsItsWheelsDown) {
    for (float side : {1.0f, -1.0f}) {
        SCOPED_TRACE(side);
        CarTrack t;
        CarTrack::Car car = t.spawn({0, 0.2f, -300});
        t.enter(car);
        t.drive(1);
        ASSERT_GT(t.timeUntil([&] { return car.speed() >= 15; }, 10), 0);
        t.drive(0.6f, side);
        float worst = 1;
        for (int i = 0; i < 300; ++i) {
            t.world.step(0.02f);
            worst = std::min(worst, upright(car));
        }
        EXPECT_GT(worst, 0.8f) << "tipped";
        EXPECT_GT(upright(car), 0.99f);
    }
}

TEST(CarFeel, ClimbsTwentyFiveDegreesFromRestButNotFiftyFive) {
    struct Case {
        float lane;
        bool climbs;
    };
    for (const Case& k : {Case{CarTrack::kLane25, true}, Case{CarTrack::kLane55, false}}) {
        SCOPED_TRACE(k.lane);
        CarTrack t;
        CarTrack::Car car = t.spawn({k.lane, 0.2f, CarTrack::kRampFootZ - 2.2f});
        t.enter(car);
        t.drive(1);
        t.world.run(8.0, 0.02f);
        if (k.climbs)
            EXPECT_GT(car.position().y, 4.0f) << "stuck at the foot";
        else
            EXPECT_LT(car.position().y, 1.5f) << "climbed a wall";
    }
}

TEST(CarFeel, FiveSecondsOfThrottleCoverTheSameRoadAtAnyFrameRate) {
    float distances[3] = {};
    const float dts[3] = {0.01f, 0.02f, 0.033f};
    for (int i = 0; i < 3; ++i) {
        CarTrack t;
        CarTrack::Car car = t.spawn({0, 0.2f, -200});
        t.enter(car, dts[i]);
        const Vector3 start = car.position();
        t.drive(1);
        t.world.run(5.0, dts[i]);
        distances[i] = Vec3::Distance(car.position(), start);
    }
    EXPECT_GT(distances[1], 30);
    for (int i : {0, 2})
        EXPECT_NEAR(distances[i] / distances[1], 1, 0.02) << "dt " << dts[i];
}

TEST(CarFeel, EngineStartsBeforeItDrivesAndItsPitchFollowsTheRevs) {
    CarTrack t;
    CarTrack::Car car = t.spawn({0, 0.2f, -200});
    AudioSource* engine = car.controller->engineAudio.get();
    ASSERT_NE(engine, nullptr);
    car.behaviour->EnterVehicle();
    car.behaviour->PlayerInside = t.player;
    t.drive(1);
    EXPECT_TRUE(car.controller->engineRunning());
    // The starter turns; the car stays put until it has finished.
    t.world.run(car.controller->tuning.startDuration - 0.2, 0.02f);
    EXPECT_TRUE(car.controller->starting());
    EXPECT_GT(engine->playingOneShots(), 0) << "the starter clip";
    EXPECT_LT(std::abs(car.speed()), 0.05f);
    t.world.run(0.4, 0.02f);
    EXPECT_FALSE(car.controller->starting());
    EXPECT_TRUE(engine->isPlaying());
    const float early = engine->pitch;
    t.world.run(4.0, 0.02f);
    EXPECT_GT(car.speed(), 5);
    EXPECT_GT(engine->pitch, early + 0.2f) << "the pitch rises with the revs";
    EXPECT_LE(engine->volume, car.behaviour->MaxAudioVolume);
    // Leaving switches the engine off and the sound with it.
    car.behaviour->ExitVehicle();
    t.world.step(0.02f);
    EXPECT_FALSE(car.controller->engineRunning());
    EXPECT_FALSE(engine->isPlaying());
}

TEST(CarFeel, WheelsSpinByDistanceOverRadiusAndTheFrontOnesSteer) {
    CarTrack t;
    CarTrack::Car car = t.spawn({0, 0.2f, -200});
    t.enter(car);
    const Vector3 start = car.position();
    const float spin0 = car.controller->wheelSpin(CarController::RearLeft);
    t.drive(0.5f);
    t.world.run(3.0, 0.02f);
    const float rolled = Vec3::Distance(car.position(), start);
    ASSERT_GT(rolled, 5);
    const float r = car.controller->tuning.wheelRadius;
    EXPECT_NEAR((car.controller->wheelSpin(CarController::RearLeft) - spin0) * r / rolled, 1, 0.05f);
    // Shown: the rear wheel's transform turned about the car's right axis, the front one steered.
    t.drive(0, 1);
    t.world.run(0.5, 0.02f);
    const Quaternion carRot = car.object->transform()->rotation();
    const Vector3 frontAxle =
        Quat::Inverse(carRot) * (car.controller->wheels[CarController::FrontLeft]->rotation() * Vec3::right);
    const Vector3 rearAxle =
        Quat::Inverse(carRot) * (car.controller->wheels[CarController::RearLeft]->rotation() * Vec3::right);
    EXPECT_NEAR(rearAxle.z, 0, 0.02f);
    EXPECT_LT(frontAxle.z, -0.3f) << "front wheels turned right";
}

// The driver's guns, on the shipped car parked before a wall: a shot on the frame where the held time
// reaches the cooldown, none at the sky, one projectile per muzzle, and E refused in the first half
// second.
TEST(CarFeel, GunsFireOnTheirCooldownOnlyAtSomethingAndEWaitsHalfASecond) {
    CarTrack t;
    CarTrack::Car car = t.spawn({0, 0.2f, -200});
    addBox(t.world, "Wall", {0, 5, -170}, {40, 10, 1});
    VehicleWeaponSet& gun = car.behaviour->Weapons.at(0);
    gun.Cooldown = 0.5f;
    car.behaviour->EnterVehicle();
    car.behaviour->PlayerInside = t.player;
    t.input().tap("e");
    t.world.run(0.2, 1.0f / 60);
    EXPECT_TRUE(car.behaviour->IsBeingDriven) << "E within half a second of getting in";
    auto bullets = [&] {
        int n = 0;
        for (auto* b : t.world.findObjectsOfType<Bullet>())
            n += b->doDamage;
        return n;
    };
    t.input().mouseDown(0);
    t.world.run(0.49, 1.0f / 60);
    EXPECT_EQ(car.behaviour->shotsFired, 0);
    t.world.run(0.03, 1.0f / 60);
    EXPECT_EQ(car.behaviour->shotsFired, 1) << "the frame where the held time reaches 0.5";
    EXPECT_TRUE(car.behaviour->IsShooting);
    EXPECT_EQ(bullets(), 1);
    t.world.run(0.5, 1.0f / 60);
    EXPECT_EQ(car.behaviour->shotsFired, 2);
    // Three muzzles: three bullets a shot.
    gun.ShootPos.push_back(gun.ShootPos.front());
    gun.ShootPos.push_back(gun.ShootPos.front());
    const int fired = car.behaviour->shotsFired;
    int before = 0;
    for (int f = 0; f < 40 && car.behaviour->shotsFired == fired; ++f) {
        before = bullets();
        t.world.step(1.0f / 60);
    }
    EXPECT_EQ(bullets() - before, 3);
    t.input().mouseUp(0);
    // Looking at the sky: no shot, and the copies are told nobody shoots.
    t.detector->x = -60;
    t.input().mouseDown(0);
    const int shots = car.behaviour->shotsFired;
    t.world.run(1.5, 1.0f / 60);
    EXPECT_FALSE(car.behaviour->CanShoot);
    EXPECT_FALSE(car.behaviour->IsShooting);
    EXPECT_EQ(car.behaviour->shotsFired, shots);
}

TEST(CarFeel, GettingOutPicksASideWithRoomToStand) {
    struct Case {
        bool wallLeft;
        float side;  // expected sign of the exit point's offset along the car's right
    };
    for (const Case& k : {Case{false, -1}, Case{true, 1}}) {
        SCOPED_TRACE(k.wallLeft);
        CarTrack t;
        CarTrack::Car car = t.spawn({0, 0.2f, -200});
        if (k.wallLeft) addBox(t.world, "Wall", {-5, 1.5f, -200}, {1, 3, 10});
        t.enter(car);
        car.behaviour->ExitVehicle();
        const float offset =
            Vec3::Dot(t.player->transform()->position() - car.position(), car.object->transform()->right());
        EXPECT_GT(offset * k.side, 4) << "offset " << offset;
        EXPECT_EQ(car.behaviour->PlayerInside.get(), nullptr);
        EXPECT_EQ(t.detector->CurrentVehicle.get(), nullptr);
    }
}

TEST(CarFeel, AChassisFrozenThenReleasedAndParkedStillDrivesAway) {
    CarTrack t;
    CarTrack::Car car = t.spawn({0, 0.2f, -200});
    // Another client's copy first (frozen), then ours, parked long enough to fall asleep.
    car.body->setConstraints(RigidbodyConstraints::FreezeAll);
    t.world.run(2.0, 0.02f);
    car.body->setConstraints(RigidbodyConstraints::None);
    t.world.run(8.0, 0.02f);
    EXPECT_TRUE(car.body->IsSleeping()) << "a parked car rests";
    t.enter(car);
    const Vector3 start = car.position();
    t.drive(1);
    t.world.run(3.0, 0.02f);
    EXPECT_GT(Vec3::Distance(car.position(), start), 10);
}

}  // namespace
}  // namespace sk::test

namespace sk::test {
namespace {

// On the shipped map: from rest at the foot of each 16-unit ramp, the car gets to the top of the 15° and
// the 25° ones and not half way up the 40° one.
TEST(CarFeel, OnOutskirtsItTakesTheFifteenAndTwentyFiveDegreeRampsButNotForty) {
    struct Case {
        const char* ramp;
        float degrees;
        bool climbs;
    };
    for (const Case& k :
         {Case{"Ramps/Ramp15", 15, true}, Case{"Ramps/Ramp25", 25, true}, Case{"Ramps/Ramp40", 40, false}}) {
        SCOPED_TRACE(k.ramp);
        CarTrack t(CarTrack::Scene::Outskirts);
        GameObject* ramp = t.world.find(k.ramp);
        ASSERT_NE(ramp, nullptr);
        const float top = 16 * std::sin(k.degrees * Mathf::Deg2Rad);
        CarTrack::Car car = t.spawn({ramp->transform()->position().x, 0.2f, -8 - 2.2f});
        t.enter(car);
        t.drive(1);
        float highest = 0;
        for (int i = 0; i < 500; ++i) {
            t.world.step(0.02f);
            highest = std::max(highest, car.position().y);
        }
        if (k.climbs)
            EXPECT_GT(highest, top - 1) << "stuck on the way up";
        else
            EXPECT_LT(highest, top / 2) << "climbed the 40° ramp";
    }
}

}  // namespace
}  // namespace sk::test
