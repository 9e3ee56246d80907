// The maths conventions the game relies on: +Y up, +Z forward, +X right, Euler z-x-y, angles in degrees.
#include <gtest/gtest.h>

#include "platform/core/AnimationCurve.h"
#include "platform/core/Math.h"
#include "support/VectorExpect.h"

namespace sk {
namespace {

using test::expectNear;

// Pins down the handedness and angle rules of the vector, quaternion, scalar and curve helpers by
// feeding them small inputs with results worked out by hand. Rotations are mostly judged by where
// they send an axis, not by their components, since a quaternion and its negation are the same
// rotation. Each row of this table type pairs Euler angles in degrees with the expected images of
// +Z and +Y; two axes are enough, because they fix the third. The tests share no state.
struct EulerCase {
    Vector3 euler;
    Vector3 forwardAfter;  // Quat::Euler(euler) * +Z
    Vector3 upAfter;       // Quat::Euler(euler) * +Y
};

TEST(MathConventions, EulerRotatesAxesLikeTheGameExpects) {
    const EulerCase cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 90, 0}, {1, 0, 0}, {0, 1, 0}},  // yaw right turns forward to +X
        {{0, -90, 0}, {-1, 0, 0}, {0, 1, 0}},
        {{90, 0, 0}, {0, -1, 0}, {0, 0, 1}},  // pitch down by positive x
        {{-90, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{0, 0, 90}, {0, 0, 1}, {-1, 0, 0}},  // roll left by positive z
        {{0, 180, 0}, {0, 0, -1}, {0, 1, 0}},
        // z first, then x, then y: pitch then yaw gives a forward that is down and to the right.
        {{45, 90, 0}, {0.70711f, -0.70711f, 0}, {0.70711f, 0.70711f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        Quaternion q = Quat::Euler(c.euler);
        expectNear(q * Vec3::forward, c.forwardAfter);
        expectNear(q * Vec3::up, c.upAfter);
    }
}

TEST(MathConventions, EulerAnglesRoundTripInZeroTo360) {
    const Vector3 cases[] = {{0, 0, 0},      {10, 20, 30},    {350, 10, 0}, {0, 270, 0},
                             {80, 200, 300}, {-30, -45, -60}, {30, 720, 0}, {0, 359.5f, 0}};
    for (const auto& e : cases) {
        SCOPED_TRACE(testing::Message() << "euler " << e.x << "," << e.y << "," << e.z);
        // The result is not compared with the input angle by angle: 720 cannot come back as itself
        // when results must lie in [0, 360). The loop checks the range, then the angle between the
        // two rotations.
        Vector3 back = Quat::EulerAngles(Quat::Euler(e));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            // The strict bound matters near zero: in float, -1e-6 + 360 rounds to exactly 360,
            // which would fail here.
            EXPECT_LT(back[i], 360.0f);
        }
        // Same rotation whatever the representation.
        EXPECT_NEAR(Quat::Angle(Quat::Euler(back), Quat::Euler(e)), 0.0f, 0.05f);
    }
    expectNear(Quat::EulerAngles(Quat::Euler(-30, -45, -60)), {330, 315, 300}, 1e-2f);
    // Straight down: yaw and roll collapse into yaw.
    Vector3 down = Quat::EulerAngles(Quat::Euler(90, 30, 0));
    // At a pitch of 90 yaw and roll turn about the same line, so only pitch and the whole rotation
    // are checked.
    EXPECT_NEAR(down.x, 90, 0.05f);
    EXPECT_NEAR(Quat::Angle(Quat::Euler(down), Quat::Euler(90, 30, 0)), 0.0f, 0.05f);
}

TEST(MathConventions, LookRotationAndFromTo) {
    expectNear(Quat::LookRotation({1, 0, 0}) * Vec3::forward, {1, 0, 0});
    expectNear(Quat::LookRotation({1, 0, 0}) * Vec3::up, {0, 1, 0});
    expectNear(Quat::EulerAngles(Quat::LookRotation({1, 0, 0})), {0, 90, 0}, 1e-3f);
    expectNear(Quat::LookRotation({0, 0, -1}) * Vec3::right, {-1, 0, 0});
    // Looking straight up still gives a rotation that looks up.
    expectNear(Quat::LookRotation({0, 1, 0}) * Vec3::forward, {0, 1, 0});
    // A zero direction has no heading; forward must stay +Z instead of turning into NaN.
    expectNear(Quat::LookRotation({0, 0, 0}) * Vec3::forward, {0, 0, 1});

    // Two pairs are exact opposites, whose cross product is zero and gives no axis. They lie along
    // Y and X, so one fixed fallback axis along either would fail.
    const std::pair<Vector3, Vector3> pairs[] = {
        {{0, 0, 1}, {1, 0, 0}}, {{0, 1, 0}, {0, -1, 0}}, {{1, 2, 3}, {-3, 1, 0.5f}}, {{1, 0, 0}, {-1, 0, 0}}};
    // A rotation keeps length, so both sides are normalised to compare directions only.
    for (auto [from, to] : pairs)
        expectNear(Quat::FromToRotation(from, to) * Vec3::Normalize(from), Vec3::Normalize(to));
}

TEST(MathConventions, AngleAxisInverseAndInterpolation) {
    Quaternion q = Quat::AngleAxis(90, Vec3::up);
    expectNear(q * Vec3::forward, Vec3::right);
    expectNear(Quat::Inverse(q) * (q * Vector3(1, 2, 3)), {1, 2, 3});
    expectNear(Quat::Slerp(Quat::identity, q, 0.5f) * Vec3::forward, {0.70711f, 0, 0.70711f});
    expectNear(Quat::Slerp(Quat::identity, q, 2.0f) * Vec3::forward, Vec3::right);  // clamped
    // Halfway between two unit quaternions the normalised linear blend and the spherical one meet
    // by symmetry, hence the same result as Slerp.
    expectNear(Quat::Lerp(Quat::identity, q, 0.5f) * Vec3::forward, {0.70711f, 0, 0.70711f});
    EXPECT_NEAR(Quat::Angle(Quat::RotateTowards(Quat::identity, q, 30), Quat::identity), 30, 1e-2f);
}

TEST(MathHelpers, VectorsAndScalars) {
    expectNear(Vec3::Cross(Vec3::up, Vec3::forward), Vec3::right);
    expectNear(Vec3::Lerp({0, 0, 0}, {10, 0, 0}, 1.5f), {10, 0, 0});
    // The target is not a unit vector: 6 / 4 = 1.5 times (2, 0, 0) gives 3.
    expectNear(Vec3::Project({3, 4, 0}, {2, 0, 0}), {3, 0, 0});
    expectNear(Vec3::ProjectOnPlane({3, 4, 5}, Vec3::up), {3, 0, 5});
    expectNear(Vec3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), {3, 0, 0});
    expectNear(Vec3::MoveTowards({0, 0, 0}, {1, 0, 0}, 3), {1, 0, 0});
    // Direction and length blend separately: 45 degrees between the axes, and 1.5 halfway between
    // lengths 1 and 2.
    expectNear(Vec3::Slerp({1, 0, 0}, {0, 0, 2}, 0.5f), Vector3(0.70711f, 0, 0.70711f) * 1.5f);
    EXPECT_NEAR(Vec3::SignedAngle(Vec3::forward, Vec3::right, Vec3::up), 90, 1e-3f);
    EXPECT_NEAR(Vec3::SignedAngle(Vec3::forward, Vec3::left, Vec3::up), -90, 1e-3f);
    EXPECT_NEAR(Vec3::Angle({1, 0, 0}, {-1, 0, 0}), 180, 1e-3f);
    Vector3 n{0, 2, 0}, t{1, 1, 0};
    // Both arguments change in place. The first keeps its direction, and the second loses its part
    // along it: (1, 1, 0) becomes (1, 0, 0).
    Vec3::OrthoNormalize(n, t);
    expectNear(n, {0, 1, 0});
    expectNear(t, {1, 0, 0});
    expectNear(Vec3::Normalize({0, 0, 0}), {0, 0, 0});

    EXPECT_FLOAT_EQ(Mathf::Clamp(5.0f, 0.0f, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ(Mathf::Clamp01(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, 2), 10);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 10, 4), 4);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(9, 10, 4), 10);
    // The short way round: 10 - 350 = -340, and a full turn more is 20.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    EXPECT_FLOAT_EQ(Mathf::Sign(0), 1);
}

TEST(AnimationCurveTest, HermiteWithFlatTangentsIsClampedAndSmooth) {
    AnimationCurve c = AnimationCurve::Flat({{0, 0}, {1, 10}, {2, 4}});
    EXPECT_FLOAT_EQ(c.Evaluate(-1), 0);
    EXPECT_FLOAT_EQ(c.Evaluate(0), 0);
    EXPECT_FLOAT_EQ(c.Evaluate(0.5f), 5);  // symmetric smoothstep midpoint
    EXPECT_NEAR(c.Evaluate(0.25f), 10 * (3 * 0.0625f - 2 * 0.015625f), 1e-5f);
    EXPECT_FLOAT_EQ(c.Evaluate(1), 10);
    EXPECT_FLOAT_EQ(c.Evaluate(1.5f), 7);
    EXPECT_FLOAT_EQ(c.Evaluate(3), 4);
    AnimationCurve sloped({{0, 0, 0, 1}, {1, 1, 1, 0}});
    EXPECT_NEAR(sloped.Evaluate(0.5f), 0.5f, 1e-6f);  // tangents 1 on a line stay on the line
    EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(3), 0);
}

}  // namespace
}  // namespace sk
