// The movement controller on the small physics scene: stances, running, jumping, falls, slopes,
// platforms and hazards, stepped at a fixed dt.
#include <gtest/gtest.h>

#include <cmath>

#include "game/player/FPScontroller.h"
#include "game/player/FPSinput.h"
#include "game/player/KillPlayerIfTouch.h"
#include "game/player/PlayerDamage.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "support/physics/PhysicsScene.h"

namespace sk {
namespace {

// Stands in for the health component: records what the controller reports.
class RecordingDamage : public PlayerDamage {
public:
    std::vector<float> falls;
    std::vector<float> hits;
    void TotalDamage(float d) override { hits.push_back(d); }
    void ApplyFallDamage(float d) override { falls.push_back(d); }
};

struct Mover {
    World world;
    test::PhysicsScene scene;
    CharacterController* cc = nullptr;
    FPScontroller* fps = nullptr;
    RecordingDamage* damage = nullptr;
    GameObject* look = nullptr;

    // A character with its feet at `feet`, facing +x (the scene's lanes run along x).
    explicit Mover(Vector3 feet, float faceYaw = 90) {
        World::Scope scope(world);
        scene = test::buildPhysicsScene(world);
        cc = test::addCharacter(world, feet);
        GameObject* o = cc->gameObject();
        o->transform()->localRotation = Quat::Euler(0, faceYaw, 0);
        look = world.createObject("LookPivot", o->transform());
        look->transform()->localPosition = {0, 2, 0};
        damage = o->AddComponent<RecordingDamage>();
        fps = o->AddComponent<FPScontroller>();
        fps->lookObj = look;
        o->AddComponent<FPSinput>();
    }
    ScriptedInput& input() { return world.system<Input>().scripted(); }
    void frames(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i)
            world.step(dt);
    }
    Vector3 feet() const { return cc->transform()->position(); }
    // One frame with the key tapped, then one more so the controller consumes it.
    void tap(const char* key) {
        input().tap(key);
        frames(2);
    }
};

TEST(FPSinputShape, StickVectorsAreDampedAndCapped) {
    struct Case {
        Vector3 stick;
        float length;
    };
    const Case cases[] = {{{0, 0, 0}, 0}, {{0, 0, 0.5f}, 0.25f}, {{0.5f, 0, 0}, 0.25f},
                          {{0, 0, 1}, 1}, {{1, 0, 1}, 1},        {{0, 0, -0.2f}, 0.04f}};
    for (const auto& c : cases) {
        Vector3 v = FPSinput::shapeInput(c.stick);
        EXPECT_NEAR(Vec3::Magnitude(v), c.length, 1e-5f) << c.stick.x << "," << c.stick.z;
        if (c.length > 0) {
            EXPECT_NEAR(Vec3::Angle(v, c.stick), 0, 0.1f);
        }
    }
}

TEST(FPSinputShape, HalfStickThroughTheInputServiceGivesAQuarterInWorldSpace) {
    Mover m({-5, 0, test::PhysicsScene::laneWall});
    m.input().setAxis("Vertical", 0.5f);
    m.frames(1);
    EXPECT_NEAR(Vec3::Magnitude(m.fps->inputMoveDirection), 0.25f, 1e-4f);
    EXPECT_NEAR(m.fps->inputMoveDirection.x, 0.25f, 1e-4f);  // the character faces +x
    m.input().setAxis("Vertical", 0);
    m.frames(1);
    EXPECT_EQ(m.fps->inputMoveDirection, Vec3::zero);
}

TEST(FPScontrollerMovement, WalksAtWalkSpeedStopsAtTheWallAndStaysGrounded) {
    Mover m({-5, 0, test::PhysicsScene::laneWall});
    m.frames(10);
    EXPECT_TRUE(m.fps->grounded);
    m.input().setAxis("Vertical", 1);
    m.frames(40);
    EXPECT_NEAR(m.fps->movement.velocity.x, m.fps->movement.WalkSpeed, 0.05f);
    EXPECT_TRUE(m.fps->Walking);
    m.frames(150);
    EXPECT_NEAR(m.feet().x, test::PhysicsScene::wallFaceX - 0.4f, 0.05f);
    EXPECT_TRUE(m.fps->grounded);
    EXPECT_NEAR(m.fps->movement.velocity.x, 0, 0.05f);  // the wall only shortens the wanted velocity
    EXPECT_TRUE(m.damage->falls.empty());
}

TEST(FPScontrollerMovement, BackwardsIsHalfWalkSpeedAndSidewaysFollowsTheEllipse) {
    Mover m({-5, 0, test::PhysicsScene::laneWall});
    FPScontroller& f = *m.fps;
    f.OffRunning();
    EXPECT_FLOAT_EQ(f.MaxSpeedInDirection({0, 0, 1}), 6);
    EXPECT_FLOAT_EQ(f.MaxSpeedInDirection({0, 0, -1}), 3);
    EXPECT_FLOAT_EQ(f.MaxSpeedInDirection({1, 0, 0}), 6);
    EXPECT_FLOAT_EQ(f.MaxSpeedInDirection({0, 0, 0}), 0);
    // Halfway between sideways (6) and backwards (3) on the ellipse.
    float diag = f.MaxSpeedInDirection(Vec3::Normalize({1, 0, -1}));
    EXPECT_GT(diag, 3);
    EXPECT_LT(diag, 6);
}

TEST(FPScontrollerSlopes, SpeedCurveValues) {
    FPScontrollerMovement mv;
    const std::pair<float, float> cases[] = {{-90, 1},   {-30, 1}, {0, 1},  {30, 1 - (3.0f / 9 - 2.0f / 27)},
                                             {45, 0.5f}, {90, 0},  {120, 0}};
    for (auto [angle, value] : cases)
        EXPECT_NEAR(mv.slopeSpeedMultiplier.Evaluate(angle), value, 1e-5f) << angle;
}

TEST(FPScontrollerSlopes, ClimbsThe30DegreeRampButNotThe60) {
    Mover walkable({0, 0, test::PhysicsScene::laneRamp30});
    Mover steep({0, 0, test::PhysicsScene::laneRamp60});
    for (Mover* m : {&walkable, &steep}) {
        m->input().setAxis("Vertical", 1);
        m->frames(150);
    }
    EXPECT_GT(walkable.feet().y, 2.0f);
    EXPECT_LT(steep.feet().y, 0.6f);
}

// Height after n frames of easing from `from` towards `to` with factor dt / crouchSmooth.
float eased(float from, float to, int n, float dt = 0.02f, float smooth = 8) {
    float f = dt / smooth;
    return to + (from - to) * std::pow(1 - f, static_cast<float>(n));
}

TEST(FPScontrollerStance, JumpWhileCrouchedOrProneStandsUpInsteadOfJumping) {
    Mover m({-5, 0, test::PhysicsScene::laneWall});
    m.frames(10);
    m.tap("c");
    EXPECT_TRUE(m.fps->crouch);
    m.frames(59);
    // The crouch easing has run in 60 frames: capsule, centre and eye ease towards the crouched values.
    EXPECT_NEAR(m.cc->height, eased(2.0f, 1.5f, 60), 1e-3f);
    EXPECT_NEAR(m.cc->center.y, eased(1.0f, 0.75f, 60), 1e-3f);
    EXPECT_NEAR(m.look->transform()->localPosition.y, eased(2.0f, 1.5f, 60), 1e-3f);
    EXPECT_FLOAT_EQ(m.fps->movement.maxForwardSpeed, m.fps->movement.CrouchSpeed);
    float y = m.feet().y;
    m.tap("space");
    EXPECT_FALSE(m.fps->crouch);
    EXPECT_FALSE(m.fps->jumping.jumping);
    m.frames(5);
    EXPECT_NEAR(m.feet().y, y, 0.02f);
    m.frames(2000);
    EXPECT_NEAR(m.cc->height, 2.0f - 0.01f, 0.0011f);  // standing up stops within 0.01 below

    m.tap("left ctrl");
    EXPECT_TRUE(m.fps->prone);
    EXPECT_FALSE(m.fps->crouch);
    m.frames(2000);
    EXPECT_LE(m.cc->height, 0.7f + 0.0101f);
    EXPECT_GT(m.cc->height, 0.7f);
    EXPECT_FLOAT_EQ(m.fps->movement.maxForwardSpeed, m.fps->movement.ProneSpeed);
    m.tap("space");
    EXPECT_FALSE(m.fps->prone);
    EXPECT_FALSE(m.fps->crouch);  // room to stand: straight up
    EXPECT_FALSE(m.fps->jumping.jumping);
}

TEST(FPScontrollerStance, NoUncrouchAndNoRunningUnderALowCeiling) {
    Mover m({-5, 0, -30});
    test::addBox(m.world, "LowCeiling", {-5, 2.2f + 0.25f, -30}, {3, 0.5f, 3});
    m.frames(5);
    EXPECT_FALSE(m.fps->canStandCrouch);  // standing under it already forbids running
    m.tap("c");
    EXPECT_TRUE(m.fps->crouch);
    EXPECT_FALSE(m.fps->canStand);
    m.frames(50);
    m.tap("c");
    EXPECT_TRUE(m.fps->crouch);  // no room: the key cannot stand him up
    m.input().press("left shift");
    m.input().setAxis("Vertical", 1);
    m.frames(10);
    EXPECT_FALSE(m.fps->Running);
}

TEST(FPScontrollerRunning, NeedsForwardInputAndMovementInThePreviousFrame) {
    Mover m({-40, 0, 60});
    m.frames(5);
    m.input().press("left shift");
    m.input().setAxis("Vertical", 1);
    m.frames(1);  // the input arrives at the end of this frame
    m.frames(1);  // not walking yet in the previous frame: no run
    EXPECT_FALSE(m.fps->Running);
    m.frames(3);
    EXPECT_TRUE(m.fps->Running);
    EXPECT_FLOAT_EQ(m.fps->movement.maxForwardSpeed, m.fps->movement.RunSpeed);
    EXPECT_FLOAT_EQ(m.fps->jumping.extraHeight, m.fps->jumping.baseHeight + 0.15f);
    m.input().setAxis("Vertical", 0.05f);  // too little forward input
    m.frames(2);
    EXPECT_FALSE(m.fps->Running);
    m.input().setAxis("Vertical", -1);
    m.frames(10);
    EXPECT_FALSE(m.fps->Running);
    EXPECT_FLOAT_EQ(m.fps->movement.maxBackwardsSpeed, m.fps->movement.WalkSpeed * 0.5f);
}

TEST(FPScontrollerJumping, TakesOffAtTheJumpSpeedAndAPressInTheAirIsLost) {
    Mover m({-40, 0, 60});
    m.frames(10);
    m.tap("space");
    EXPECT_TRUE(m.fps->jumping.jumping);
    EXPECT_FALSE(m.fps->grounded);
    EXPECT_NEAR(m.fps->CalculateJumpVerticalSpeed(1.0f), std::sqrt(20.0f), 1e-5f);
    float peak = 0;
    m.frames(10);
    m.tap("space");  // airborne: the press is noted in the frame it arrives...
    m.frames(1);     // ...and lost in the next, so the landing does not jump again
    EXPECT_FLOAT_EQ(m.fps->jumping.lastButtonDownTime, -100);
    for (int i = 0; i < 100; ++i) {
        m.frames(1);
        peak = std::max(peak, m.feet().y);
    }
    EXPECT_NEAR(peak, 1.0f, 0.15f);
    EXPECT_TRUE(m.fps->grounded);
    EXPECT_FALSE(m.fps->jumping.jumping);
    EXPECT_NEAR(m.feet().y, 0, 0.02f);
}

// Drops a character from `height` and returns the fall damage reported (0 when none).
float dropFrom(float height, float dt) {
    Mover m({-40, height, 60});
    m.frames(static_cast<int>(std::lround(3.0f / dt)), dt);
    EXPECT_TRUE(m.fps->grounded);
    EXPECT_LE(m.damage->falls.size(), 1u);
    return m.damage->falls.empty() ? 0.0f : m.damage->falls.front();
}

TEST(FPScontrollerFalls, OnlyADescentLongerThanHalfASecondHurtsAndTheSameAtEveryFrameRate) {
    // 1 unit: about 0.45 s of fall. 5 units: about 1 s, landing near 10 units/s, so about 50.
    for (float dt : {0.02f, 0.01f, 0.04f, 0.05f}) {
        SCOPED_TRACE(testing::Message() << "dt " << dt);
        EXPECT_EQ(dropFrom(1.0f, dt), 0.0f);
        float d = dropFrom(5.0f, dt);
        EXPECT_GT(d, 40.0f);
        EXPECT_LT(d, 52.0f);
    }
}

TEST(FPScontrollerFalls, APausedFrameMovesNothingAndMakesNoNaN) {
    Mover m({-40, 3, 60});
    m.frames(5);
    Vector3 before = m.feet();
    for (int i = 0; i < 10; ++i)
        m.world.step(0.0f);
    EXPECT_EQ(m.feet(), before);
    EXPECT_TRUE(std::isfinite(m.fps->playerYSpeed));
    EXPECT_TRUE(std::isfinite(m.fps->movement.velocity.y));
    m.world.time().timeScale = 0;
    m.frames(10);
    EXPECT_EQ(m.feet(), before);
    m.world.time().timeScale = 1;
    m.frames(150);
    EXPECT_TRUE(m.fps->grounded);
    EXPECT_TRUE(std::isfinite(m.feet().y));
}

TEST(FPScontrollerHazard, TouchingAKillPlayerIfTouchObjectReportsTheKill) {
    Mover m({-40, 0, 80});
    GameObject* hazard = test::addBox(m.world, "Lava", {-37, 0.5f, 80}, {1, 1, 4});
    hazard->AddComponent<KillPlayerIfTouch>();
    m.input().setAxis("Vertical", 1);
    m.frames(60);
    ASSERT_FALSE(m.damage->hits.empty());
    EXPECT_EQ(m.damage->hits.front(), 10000);
}

// Moves its object along +z at a steady speed every physics step (a kinematic platform).
class Conveyor : public Component {
public:
    float speed = 2;
    void FixedUpdate() override {
        Vector3 p = transform()->position();
        p.z += speed * time().deltaTime;
        transform()->setPosition(p);
    }
};

struct PlatformCase {
    FPSMovementTransferOnJump mode;
    float speedAtTakeOff;  // along the platform's motion, just after leaving it
    float speedLater;      // a few frames later, in the air
};

TEST(FPScontrollerPlatforms, RidesAndAppliesEachTransferModeOnJump) {
    // InitTransfer adds the platform's speed once; air control then brakes it (20 units/s², no input).
    const PlatformCase cases[] = {{FPSMovementTransferOnJump::None, 0, 0},
                                  {FPSMovementTransferOnJump::InitTransfer, 2, 0},
                                  {FPSMovementTransferOnJump::PermaTransfer, 2, 2},
                                  {FPSMovementTransferOnJump::PermaLocked, 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode));
        Mover m({1.3f, test::PhysicsScene::platformTop, test::PhysicsScene::lanePlatform});
        m.fps->movingPlatform.movementTransfer = c.mode;
        m.frames(10);
        ASSERT_TRUE(m.fps->grounded);
        m.scene.platform->AddComponent<Conveyor>();
        float z0 = m.feet().z;
        m.frames(50);
        EXPECT_NEAR(m.feet().z - z0, 2.0f, 0.15f);  // carried along with the platform
        EXPECT_TRUE(m.fps->movingPlatform.activePlatform);
        m.tap("space");
        ASSERT_TRUE(m.fps->jumping.jumping);
        auto speedOver = [&](int frames) {
            float z = m.feet().z;
            m.frames(frames);
            return (m.feet().z - z) / (0.02f * static_cast<float>(frames));
        };
        EXPECT_NEAR(speedOver(1), c.speedAtTakeOff, 0.45f);
        m.frames(6);
        EXPECT_NEAR(speedOver(3), c.speedLater, 0.25f);
    }
}

}  // namespace
}  // namespace sk
