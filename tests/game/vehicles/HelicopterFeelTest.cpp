// How the shipped helicopter flies: run-up, hover, climb and descent, tilt, speed, turning, landing,
// a dead engine, and the same flight at different frame rates. The pilot's keys are scripted; the
// controller is flown directly (the game's part is tested with the cluster).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "CarTrack.h"
#include "game/vehicles/HelicopterBehaviour.h"
#include "platform/vehicles/HelicopterController.h"

namespace sk::test {
namespace {

// Flies the shipped helicopter with scripted keys and axes in a world stepped by a fixed dt, then
// measures the flight on its transform, body and controller. Every flight builds its own Heli, so
// no held key, speed or rotor state carries over to the next. The usual order is to construct,
// climb with hoverAt, set the input, step and compare. Input has an effect only while driverInput
// is true; hoverAt sets it, and a test that skips hoverAt sets it itself. The raw pointers point
// into the world that track owns.
struct Heli {
    CarTrack track;
    GameObject* object = nullptr;
    HelicopterController* controller = nullptr;
    Rigidbody* body = nullptr;

    // The shipped helicopter on the floor, far from the ramps, facing +Z; with `game` false the
    // controller alone (no game part deciding who flies it).
    explicit Heli(const Vector3& at = {-200, 0, -200}, bool game = false) {
        object = track.world.instantiate("Helicopter", at, Quat::identity);
        EXPECT_NE(object, nullptr);
        if (!game) track.world.destroy(object->GetComponent<HelicopterBehaviour>());
        controller = object->GetComponent<HelicopterController>();
        body = object->GetComponent<Rigidbody>();
        EXPECT_NE(controller, nullptr);
        EXPECT_NE(body, nullptr);
        // Lets the body settle first, because tests read height() straight after construction as
        // their ground level.
        track.world.run(0.5, 0.02f);
    }
    ScriptedInput& input() { return track.input(); }
    World& world() { return track.world; }
    Vector3 position() const { return object->transform()->position(); }
    float height() const { return position().y; }
    void run(double seconds, float dt = 0.02f) { world().run(seconds, dt); }
    void hold(const char* key) { input().press(key); }
    // Centres the stick as well as releasing the keys; either one left on would disturb the hover
    // that follows.
    void letGo() {
        input().releaseAll();
        input().setAxis("Vertical", 0);
        input().setAxis("Horizontal", 0);
    }
    // Takes off and climbs to about `altitude`, then hovers there for two seconds with no input.
    void hoverAt(float altitude, float dt = 0.02f) {
        controller->driverInput = true;
        // Four seconds is the longest run-up the first test allows, so the climb starts with the
        // hover force already there.
        run(4.0, dt);  // the rotor runs up on the ground
        hold("space");
        const double start = world().time().time;
        // The key is released 0.7 short because the helicopter is still rising: for 20 it lets go
        // at 19.3. The 30 second limit only ends the loop and reports nothing, so a test that
        // depends on the height has to check it.
        while (height() < altitude - 0.7f && world().time().time - start < 30)
            world().step(dt);
        letGo();
        run(2.0, dt);
    }
    float heading() const {
        const Vector3 f = object->transform()->forward();
        // Gives 0 facing +Z and 90 facing +X, in the range -180 to 180. It jumps at the ends of
        // that range, so two headings must be compared with DeltaAngle.
        return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
    }
};

TEST(HelicopterFeel, RunsUpToHoverForceWithinTwoToFourSecondsWithoutLeavingTheGround) {
    Heli h;
    const float ground = h.height();
    EXPECT_EQ(h.controller->MainRotorSpeed(), 0);
    h.controller->driverInput = true;
    double reached = -1;
    float highest = ground;
    for (double t = 0; t < 6; t += 0.02) {
        h.world().step(0.02f);
        highest = std::max(highest, h.height());
        // Only the first crossing is kept. The time is t + 0.02 because the step just taken ends
        // there, and a force that never arrives leaves -1, which fails the lower bound.
        if (reached < 0 && h.controller->EngineForce() >= 0.99f * h.controller->hoverForce())
            reached = t + 0.02;
    }
    EXPECT_GE(reached, 2.0);
    EXPECT_LE(reached, 4.0);
    EXPECT_LT(highest - ground, 0.2f) << "neutral collective only balances the weight";
    EXPECT_GT(h.controller->MainRotorSpeed(), 0);
    EXPECT_GT(h.controller->TailRotorSpeed(), 0);
}

TEST(HelicopterFeel, HoversInPlaceWithNoInputForTenSeconds) {
    Heli h;
    h.hoverAt(20);
    const Vector3 start = h.position();
    ASSERT_GT(start.y, 15);
    // The extremes are followed over every step, since comparing only the start and the end would
    // miss bobbing in between.
    float low = start.y, high = start.y;
    for (double t = 0; t < 10; t += 0.02) {
        h.world().step(0.02f);
        low = std::min(low, h.height());
        high = std::max(high, h.height());
    }
    EXPECT_GT(low, start.y - 0.5f);
    EXPECT_LT(high, start.y + 0.5f);
    const Vector3 end = h.position();
    EXPECT_LT(std::hypot(end.x - start.x, end.z - start.z), 0.5f);
    EXPECT_LT(h.controller->tilt(), 1.0f);
}

TEST(HelicopterFeel, ClimbsAtSixToEightAndDescendsAtEightToTenUnitsPerSecond) {
    struct Case {
        const char* key;
        float low, high;
    };
    for (const Case c : {Case{"space", 6, 8}, Case{"left shift", -10, -8}}) {
        SCOPED_TRACE(c.key);
        Heli h;
        // The sign of the bounds picks the start height. A descent at up to 10 a second for four
        // seconds uses about 40 units, so it begins at 90 to stay clear of the floor.
        h.hoverAt(c.high > 0 ? 10 : 90);
        h.hold(c.key);
        // Three seconds let the vertical speed become steady; the height gained in the next single
        // second is then the rate itself.
        h.run(3.0);
        const float from = h.height();
        h.run(1.0);
        const float rate = h.height() - from;
        EXPECT_GE(rate, c.low);
        EXPECT_LE(rate, c.high);
        EXPECT_GE(h.body->velocity().y, c.low);
        EXPECT_LE(h.body->velocity().y, c.high);
    }
}

TEST(HelicopterFeel, TiltsTwentyFiveToThirtyDegreesTowardTheStickAndLevelsWithinTwoSeconds) {
    struct Case {
        const char* axis;
        float value;
        Vector3 moves;  // the direction it flies
    };
    for (const Case c : {Case{"Vertical", 1, {0, 0, 1}}, Case{"Vertical", -1, {0, 0, -1}},
                         Case{"Horizontal", 1, {1, 0, 0}}, Case{"Horizontal", -1, {-1, 0, 0}}}) {
        SCOPED_TRACE(std::string(c.axis) + (c.value > 0 ? " +1" : " -1"));
        Heli h;
        h.hoverAt(30);
        const Vector3 start = h.position();
        h.input().setAxis(c.axis, c.value);
        float most = 0;
        for (double t = 0; t < 3; t += 0.02) {
            h.world().step(0.02f);
            most = std::max(most, h.controller->tilt());
        }
        // The final tilt shows that the lean is held, while the peak over all steps catches an
        // overshoot past 30.
        EXPECT_GE(h.controller->tilt(), 25);
        EXPECT_LE(most, 30);
        const Vector3 moved = h.position() - start;
        EXPECT_GT(Vec3::Dot(moved, c.moves), 5) << "it flies toward the tilt";
        h.input().setAxis(c.axis, 0);
        double level = -1;
        for (double t = 0; t < 3; t += 0.02) {
            h.world().step(0.02f);
            if (h.controller->tilt() < 2) {
                level = t + 0.02;
                break;
            }
        }
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 2.0);
    }
}

TEST(HelicopterFeel, FullForwardStickReachesThirtyUnitsPerSecondAndHoldsItsHeight) {
    Heli h;
    h.hoverAt(30);
    const float altitude = h.height();
    h.input().setAxis("Vertical", 1);
    h.run(15);
    const Vector3 v = h.body->velocity();
    EXPECT_NEAR(std::hypot(v.x, v.z), 30, 3);
    EXPECT_GT(v.z, 0);
    // Lift merely equal to the weight would not do: at 25 degrees its upward part is cos 25, about
    // 0.91 of it, and the helicopter would sink throughout the 15 seconds.
    EXPECT_NEAR(h.height(), altitude, 3) << "lift is raised with the tilt";
}

TEST(HelicopterFeel, TurnsAtNoMoreThanNinetyDegreesPerSecondEachWay) {
    for (const char* key : {"x", "z"}) {
        SCOPED_TRACE(key);
        Heli h;
        h.hoverAt(20);
        h.hold(key);
        float fastest = 0;
        float before = h.heading();
        float turned = 0;
        for (double t = 0; t < 4; t += 0.02) {
            h.world().step(0.02f);
            const float now = h.heading();
            // Takes the short way round, so a step from 179 to -179 counts as +2 and not -358. The
            // signed steps add up to a total that can pass 180, and the limit of 90 a second is
            // 1.8 degrees a step.
            const float d = Mathf::DeltaAngle(before, now);
            before = now;
            turned += d;
            fastest = std::max(fastest, std::abs(d) / 0.02f);
        }
        EXPECT_LE(fastest, 90);
        EXPECT_GT(std::abs(turned), 200) << "it turns steadily";
        EXPECT_EQ(turned > 0, key == std::string("x")) << "x turns right, z left";
    }
}

TEST(HelicopterFeel, LandsSoftlyAndStaysDown) {
    Heli h;
    const float ground = h.height();
    h.hoverAt(12);
    h.hold("left shift");
    float touchSpeed = -1;
    for (double t = 0; t < 20 && touchSpeed < 0; t += 0.02) {
        // Read before the step, because the step that makes contact already changes the velocity.
        const float vy = h.body->velocity().y;
        h.world().step(0.02f);
        if (h.height() - ground < 0.05f) touchSpeed = -vy;
    }
    ASSERT_GE(touchSpeed, 0) << "it reached the ground";
    EXPECT_LE(touchSpeed, 3);
    // The descend key is still held here, so this checks that pushing down on the floor causes no
    // bounce.
    float highest = 0;
    for (double t = 0; t < 3; t += 0.02) {
        h.world().step(0.02f);
        highest = std::max(highest, h.height() - ground);
    }
    EXPECT_LT(highest, 0.2f);
    EXPECT_LT(h.controller->tilt(), 2);
}

TEST(HelicopterFeel, ADeadEngineFallsWithGravityAndTheRotorsStopWithinFiveSeconds) {
    Heli h;
    h.hoverAt(60);
    const float top = h.height();
    ASSERT_GT(h.controller->MainRotorSpeed(), 0);
    h.controller->driverInput = false;  // the pilot got out
    h.controller->setEngineForce(0);
    h.input().press("space");  // keys count only with a pilot
    h.run(1.0);
    const float fallen = top - h.height();
    // A fall from rest covers half of 9.81 times one second squared, about 4.9 units; the hover
    // beforehand supplies the start from rest.
    EXPECT_NEAR(fallen, 0.5f * 9.81f, 0.5f);
    EXPECT_NEAR(h.body->velocity().y, -9.81f, 1.0f);
    EXPECT_EQ(h.controller->EngineForce(), 0);
    EXPECT_GT(h.controller->MainRotorSpeed(), 0) << "the rotor runs down, it does not stop dead";
    h.run(4.0);
    EXPECT_EQ(h.controller->MainRotorSpeed(), 0);
    EXPECT_EQ(h.controller->TailRotorSpeed(), 0);
}

TEST(HelicopterFeel, FliesTheSameCourseAtDifferentFrameRates) {
    auto course = [](float dt) {
        Heli h;
        h.controller->driverInput = true;
        h.run(3.5, dt);
        h.hold("space");
        h.run(3.0, dt);
        h.input().releaseAll();
        h.input().setAxis("Vertical", 1);
        h.hold("x");
        h.run(1.0, dt);
        h.input().releaseAll();
        h.run(5.0, dt);
        // Measured from the spawn point; the raw position would add some 283 units to the
        // magnitude and make the 2% tolerance far too loose.
        return h.position() - Vector3{-200, 0, -200};
    };
    const Vector3 reference = course(0.02f);
    ASSERT_GT(Vec3::Magnitude(reference), 40);
    // 100, 50 and 30 frames a second: each phase of the course lasts a whole number of frames.
    for (float dt : {0.01f, 1.0f / 30}) {
        SCOPED_TRACE(dt);
        const Vector3 p = course(dt);
        EXPECT_LT(Vec3::Distance(p, reference), 0.02f * Vec3::Magnitude(reference));
    }
}

TEST(HelicopterFeel, OnlyTheFlyingCopyTakesKeysAndAppliesForces) {
    Heli h;
    h.hold("space");
    h.input().setAxis("Vertical", 1);
    h.run(5);
    EXPECT_EQ(h.controller->EngineForce(), 0) << "no pilot";
    EXPECT_TRUE(h.body->IsSleeping()) << "a parked helicopter costs nothing";
    EXPECT_LT(h.height() - (-0.0f), 0.2f);
    EXPECT_LT(h.controller->tilt(), 1);

    // Another client's copy: frozen, it shows the rotor speeds it is given and turns its rotors.
    h.controller->simulated = false;
    // Space and the forward stick are still held from above, so with driverInput on, only
    // simulated being false keeps the engine force at zero.
    h.controller->driverInput = true;
    h.body->setConstraints(RigidbodyConstraints::FreezeAll);
    const Vector3 still = h.position();
    h.controller->setRotorSpeeds(720, 1800);
    Transform* rotor = h.object->transform()->Find("MainRotor");
    ASSERT_NE(rotor, nullptr);
    const Quaternion before = rotor->localRotation;
    // The run is kept short because the angle between two rotations never exceeds 180, and a
    // longer turn would fold back.
    h.run(0.1);  // 72 degrees at 720 per second
    EXPECT_EQ(h.controller->EngineForce(), 0);
    EXPECT_EQ(h.controller->MainRotorSpeed(), 720);
    EXPECT_EQ(h.controller->TailRotorSpeed(), 1800);
    EXPECT_LT(Vec3::Distance(h.position(), still), 1e-3f);
    EXPECT_NEAR(Quat::Angle(before, rotor->localRotation), 72, 2);
    h.run(2);
    // Values from the wire are kept within bounds.
    h.controller->setRotorSpeeds(std::nanf(""), 5);
    // The NaN is dropped and the earlier 720 stays, which also shows that a shown speed does not
    // run down during the two seconds before.
    EXPECT_EQ(h.controller->MainRotorSpeed(), 720);
    h.controller->setRotorSpeeds(1e9f, -4);
    EXPECT_EQ(h.controller->MainRotorSpeed(), h.controller->tuning.maxMainRotorSpeed);
    EXPECT_EQ(h.controller->TailRotorSpeed(), 0);
    // Handed to this client, it runs its rotors down from the speed it showed, not from a standstill.
    h.controller->setRotorSpeeds(720, 1800);
    h.run(0.1);
    h.controller->simulated = true;
    h.controller->driverInput = false;
    h.run(0.1);
    // A start from standstill would fall below 600, and a rotor that is not running down would
    // stay at 720.
    EXPECT_GT(h.controller->MainRotorSpeed(), 600);
    EXPECT_LT(h.controller->MainRotorSpeed(), 720);
}

}  // namespace
}  // namespace sk::test
