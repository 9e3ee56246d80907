// The shipped character template moving through the Warehouse map: falls measured only in the air,
// the same fall clock in either movement loop, and sticks at rest that must not stop the character.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/player/FPScontroller.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerNetworkController.h"
#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "support/game/MatchCluster.h"

namespace sk::test {
namespace {

bool finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// One client in a Warehouse match with its own shipped character spawned into team 1, spawn
// protection cut short so that every hurt shows in its health.
struct WarehouseWalker {
    MatchCluster m;
    GameObject* character = nullptr;
    FPScontroller* fps = nullptr;
    PlayerDamage* health = nullptr;

    explicit WarehouseWalker(float dt = 0.02f, bool useFixedUpdate = false) : m(1, {}, dt), dt_(dt) {
        EXPECT_TRUE(m.startMatch("TDM", 10));
        m.seconds(0.5);
        m.menu(0).JoinTeam(0);
        character = m.menu(0).Player.get();
        EXPECT_NE(character, nullptr);
        if (!character) return;
        fps = character->GetComponent<FPScontroller>();
        health = character->GetComponent<PlayerDamage>();
        fps->useFixedUpdate = useFixedUpdate;
        character->GetComponent<PlayerNetworkController>()->SpawnProtectionTimer = 0;
        frames(1.5);  // past the first second, in which no fall hurts
    }
    World& world() { return m.world(0); }
    ScriptedInput& input() { return world().system<Input>().scripted(); }
    void frames(double seconds) {
        const int n = static_cast<int>(seconds / dt_ + 0.5);
        for (int i = 0; i < n; ++i)
            m.cluster.step();
    }
    // Puts the character there facing the yaw, at rest, and lets it settle.
    void place(Vector3 feet, float yaw) {
        character->transform()->setPosition(feet);
        character->transform()->setRotation(Quat::Euler(0, yaw, 0));
        fps->movement.velocity = Vec3::zero;
        frames(0.5);
    }
    float hurt() const { return health->hp - health->currentHp; }

private:
    float dt_;
};

TEST(WarehouseMovement, WalkingDownTheRampIsNotFallingAndALaterJumpDoesNotHurt) {
    // Down the 25 degree ramp, slowly (crouched) or at a walk, then a jump on the flat floor.
    for (bool crouched : {false, true}) {
        WarehouseWalker w;
        ASSERT_NE(w.fps, nullptr);
        GameObject* ramp = w.world().find("Ramps/RampWalkable");
        ASSERT_NE(ramp, nullptr);
        // The ramp's high end, facing down the slope (towards -x).
        w.place(ramp->transform()->TransformPoint({3.2f, 0.6f, 0}), 270);
        ASSERT_TRUE(w.fps->grounded);
        const float top = w.character->transform()->position().y;
        ASSERT_GT(top, 2.0f) << "the character stands on the ramp's upper end";
        if (crouched) {
            w.input().tap("c");
            w.frames(1);
            ASSERT_TRUE(w.fps->crouch);
        }
        w.input().setAxis("Vertical", 1);
        double onRamp = 0;
        while (w.character->transform()->position().y > 0.1f && onRamp < 10) {
            w.frames(0.1);
            onRamp += 0.1;
            EXPECT_TRUE(w.fps->grounded) << "the ramp is walked, not fallen down, at " << onRamp << " s";
        }
        EXPECT_GT(onRamp, crouched ? 2.0 : 1.0) << "a long descent";
        if (crouched) {
            w.input().tap("c");
            w.frames(1);
        }
        w.frames(0.3);
        w.input().tap("space");
        w.frames(2);
        EXPECT_TRUE(w.fps->grounded);
        EXPECT_FLOAT_EQ(w.hurt(), 0) << (crouched ? "crouched" : "walking") << ": an ordinary jump";
        w.input().setAxis("Vertical", 0);
    }
}

TEST(WarehouseMovement, AFiveUnitDropHurtsTheSameInEitherMovementLoop) {
    // 5 units fall for 1 s and land at 10 units/s: 50 points, whichever loop moves the character.
    struct Case {
        bool useFixedUpdate;
        float dt;
    };
    const Case cases[] = {{false, 0.02f}, {true, 0.02f}, {false, 1 / 60.f}, {true, 1 / 60.f}, {true, 0.05f}};
    for (const Case& c : cases) {
        WarehouseWalker w(c.dt, c.useFixedUpdate);
        ASSERT_NE(w.fps, nullptr);
        w.place({-10, 5.0f, 0}, 90);
        w.frames(2.5);
        EXPECT_TRUE(w.fps->grounded);
        EXPECT_NEAR(w.hurt(), 50, 4) << "useFixedUpdate " << c.useFixedUpdate << ", dt " << c.dt;
    }
}

TEST(WarehouseMovement, ATinyOrBrokenStickValueIsNoInputAndNeverANaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float horizontal, vertical;
    };
    const Case cases[] = {{0, 1e-23f}, {-1e-23f, 0}, {1e-23f, 1e-23f}, {0, 1e-40f},
                          {0, 1e-6f},  {0, nan},     {nan, 1}};
    WarehouseWalker w;
    ASSERT_NE(w.fps, nullptr);
    for (const Case& c : cases) {
        w.place({-10, 0.05f, 0}, 90);
        w.input().setAxis("Horizontal", c.horizontal);
        w.input().setAxis("Vertical", c.vertical);
        w.frames(0.5);
        const Vector3 at = w.character->transform()->position();
        EXPECT_TRUE(finite(w.fps->inputMoveDirection)) << c.horizontal << "," << c.vertical;
        EXPECT_EQ(w.fps->inputMoveDirection, Vec3::zero) << c.horizontal << "," << c.vertical;
        EXPECT_TRUE(finite(w.fps->movement.velocity)) << c.horizontal << "," << c.vertical;
        ASSERT_TRUE(finite(at)) << c.horizontal << "," << c.vertical;
        EXPECT_NEAR(at.x, -10, 0.05f) << "it stands still";
        // The stick comes back: the character walks on.
        w.input().setAxis("Horizontal", 0);
        w.input().setAxis("Vertical", 1);
        w.frames(1);
        EXPECT_GT(w.character->transform()->position().x, at.x + 3) << c.horizontal << "," << c.vertical;
        w.input().setAxis("Vertical", 0);
    }
}

}  // namespace
}  // namespace sk::test
