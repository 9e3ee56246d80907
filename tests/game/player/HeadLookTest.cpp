// The head look: bends inside the thresholds and limits, a pose that holds still over hundreds of frames
// (the animation's rest pose starts every frame afresh), no NaN from targets it cannot look at, and a
// remote copy of the shipped character looking where its player looks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/GameComponents.h"
#include "game/player/HeadLookController.h"
#include "game/player/PlayerDamage.h"
#include "platform/anim/Animation.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "support/game/ShippedContent.h"
#include "support/net/Cluster.h"

namespace sk::test {
namespace {

// A body with a spine chain (Spine, Neck) and a head (Head, with Face in front of it) on an animation
// player's skeleton, and a target to look at.
struct Body {
    World w;
    GameObject* body = w.createObject("Body");
    Transform* rig = w.createObject("Rig", body->transform())->transform();
    Transform* spine = w.createObject("Spine", rig)->transform();
    Transform* neck = w.createObject("Neck", spine)->transform();
    Transform* head = w.createObject("Head", neck)->transform();
    Transform* face = w.createObject("Face", head)->transform();
    Transform* target = w.createObject("Target")->transform();
    HeadLookController* look = nullptr;

    // withRestPose: the bones are the animation's skeleton; spineToo: the spine chain bends as well.
    explicit Body(bool withRestPose = true, bool spineToo = true) {
        spine->localPosition = {0, 1, 0};
        neck->localPosition = {0, 0.5f, 0};
        head->localPosition = {0, 0.2f, 0};
        face->localPosition = {0, 0, 0.3f};
        body->SetActive(false);
        auto* anim = body->AddComponent<Animation>();
        if (withRestPose) anim->skeleton = "Rig";
        look = body->AddComponent<HeadLookController>();
        body->SetActive(true);
        look->target = target;
        if (spineToo) {
            HeadLookController::BendingSegment s;
            s.firstTransform = spine;
            s.lastTransform = neck;
            s.maxBendingAngle = 30;
            look->segments.push_back(s);
        }
        HeadLookController::BendingSegment h;
        h.firstTransform = head;
        h.lastTransform = head;
        h.bendingMultiplier = 0.7f;
        h.maxAngleDifference = 10;
        look->segments.push_back(h);
    }
    // Where the face points: degrees to the right of forward, and up from the level.
    Vector3 faceDirection() const { return Vec3::Normalize(face->position() - head->position()); }
    float yaw() const {
        const Vector3 d = faceDirection();
        return std::atan2(d.x, d.z) * Mathf::Rad2Deg;
    }
    float elevation() const {
        return std::asin(Mathf::Clamp(faceDirection().y, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            w.step(0.02f);
    }
    // A target `degrees` to the right of forward, level with the head, 5 units away.
    void aimAt(float degrees) {
        const float r = degrees * Mathf::Deg2Rad;
        target->setPosition(head->position() + Vector3(std::sin(r), 0, std::cos(r)) * 5.0f);
    }
};

bool finite(const Quaternion& q) {
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

TEST(HeadLook, BendTableThresholdMultiplierAndLimit) {
    HeadLookController::BendingSegment s;
    s.thresholdAngleDifference = 5;
    s.bendingMultiplier = 0.6f;
    s.maxAngleDifference = 30;
    s.maxBendingAngle = 80;
    struct Case {
        float angle, bend;
    };
    // Inside the threshold nothing; then 0.6 of what passes it, but never more than 30 short of the
    // angle; never past 80.
    const Case cases[] = {{0, 0},   {4, 0},   {-5, 0},   {15, 6},    {-15, -6},
                          {60, 33}, {90, 60}, {150, 80}, {-170, -80}};
    for (const Case& c : cases)
        EXPECT_NEAR(HeadLookController::bendFor(c.angle, s), c.bend, 1e-4f) << c.angle;
    HeadLookController::BendingSegment backwards = s;
    backwards.bendingMultiplier = -0.6f;
    EXPECT_NEAR(HeadLookController::bendFor(15, backwards), -6, 1e-4f) << "a negative multiplier bends away";
}

TEST(HeadLook, AHeadAloneTurnsTowardsTheTargetInsideItsLimits) {
    struct Case {
        float target;     // degrees to the right
        float threshold;  // of the head's segment
        float yaw;        // where the face ends up
    };
    const Case cases[] = {
        {0, 5, 0},      // straight ahead: no bend
        {3, 5, 0},      // inside the threshold
        {20, 0, 14},    // 0.7 of it
        {90, 0, 80},    // max(63, 80) and the limit of 80
        {-90, 0, -80},  // the other way
    };
    for (const Case& c : cases) {
        Body b(true, false);
        b.look->segments[0].thresholdAngleDifference = c.threshold;
        b.aimAt(c.target);
        b.frames(200);
        EXPECT_NEAR(b.yaw(), c.yaw, 0.2f) << "target at " << c.target;
        EXPECT_NEAR(b.elevation(), 0, 0.2f) << "target at " << c.target;
    }
}

TEST(HeadLook, ThePoseHoldsStillOverFiveHundredFramesWhenEachFrameStartsFromTheSamePose) {
    struct Case {
        const char* what;
        bool restPose, overrideAnimation;
        bool stable;
    };
    const Case cases[] = {
        {"the animation writes the rest pose back", true, false, true},
        {"the chain goes back to its start pose", false, true, true},
        // Nothing resets the bones: every frame's bend lands on the last one and the head spins.
        {"nothing resets the bones", false, false, false},
    };
    for (const Case& c : cases) {
        Body b(c.restPose, true);
        b.look->overrideAnimation = c.overrideAnimation;
        b.aimAt(45);
        b.frames(400);
        const Vector3 at400 = b.faceDirection();
        const float yaw400 = b.yaw();
        b.frames(100);
        const float moved = Vec3::Angle(at400, b.faceDirection());
        if (c.stable) {
            EXPECT_LT(moved, 0.01f) << c.what;
            // The spine takes max(0.6 * 45, 45 - 30) = 27 of 30; the head 0.7 of the 18 left.
            EXPECT_NEAR(yaw400, 27 + 0.7f * 18, 1.0f) << c.what;
            EXPECT_NEAR(Quat::Angle(b.spine->localRotation, Quat::identity), 13.5f, 1.5f)
                << c.what << ": the spine chain shares its bend";
        } else {
            EXPECT_GT(moved, 1.0f) << c.what;
        }
    }
}

TEST(HeadLook, TargetsItCannotLookAtLeaveTheBendWhereItWasAndNeverANaN) {
    const Vector3 nan{std::numeric_limits<float>::quiet_NaN(), 0, 0};
    struct Case {
        const char* what;
        std::function<Vector3(const Body&)> where;
    };
    const Case cases[] = {
        {"not a number", [&](const Body&) { return nan; }},
        {"at the joint", [](const Body& b) { return b.head->position(); }},
        {"straight above", [](const Body& b) { return b.head->position() + Vector3(0, 4, 0); }},
        {"straight below", [](const Body& b) { return b.spine->position() - Vector3(0, 4, 0); }},
        {"far away", [](const Body& b) { return b.head->position() + Vector3(3e7f, 0, 3e7f); }},
    };
    for (const Case& c : cases) {
        Body b;
        b.aimAt(30);
        b.frames(50);
        b.target->setPosition(c.where(b));
        b.frames(100);
        for (const Transform* t : {b.spine, b.neck, b.head, b.face})
            EXPECT_TRUE(finite(t->rotation())) << c.what << ": " << t->gameObject()->name;
        for (const auto& s : b.look->segments) {
            EXPECT_TRUE(std::isfinite(s.angleH) && std::isfinite(s.angleV)) << c.what;
            EXPECT_LE(std::fabs(s.angleH), s.maxBendingAngle + 1e-3f) << c.what;
            EXPECT_LE(std::fabs(s.angleV), s.maxBendingAngle + 1e-3f) << c.what;
        }
        // A target it can look at again is followed again.
        b.aimAt(-30);
        b.frames(200);
        EXPECT_LT(b.yaw(), -20) << c.what;
    }
}

// Two clients with the shipped characters; the owner of the second looks up or ahead.
TEST(HeadLook, ARemoteCopyOfTheShippedCharacterLooksWhereItsPlayerLooks) {
    ClusterOptions o;
    o.content = [](Content& c) { test::loadShippedContent(c); };
    Cluster cluster(o);
    ASSERT_TRUE(cluster.connect(0));
    ASSERT_TRUE(cluster.connect(1));
    ASSERT_TRUE(cluster.createRoom(0, "Room"));
    ASSERT_TRUE(cluster.joinRoom(1, "Room"));
    GameObject* own[2] = {};
    for (int i = 0; i < 2; ++i) {
        World::Scope scope(cluster.world(i));
        auto* floor = cluster.world(i).createObject("Floor");
        floor->transform()->localPosition = {0, -0.5f, 0};
        floor->AddComponent<BoxCollider>()->size = {200, 1, 200};
        own[i] = cluster.net(i).Instantiate(i == 0 ? "playerPrefab" : "playerPrefabTwo", {i * 4.0f, 0.05f, 0},
                                            Quaternion{1, 0, 0, 0});
    }
    cluster.step(20);
    EXPECT_EQ(own[1]->transform()->Find("Body")->gameObject()->GetComponent<HeadLookController>(), nullptr)
        << "the owner's own body does not aim its head";
    GameObject* copy = nullptr;
    {
        World::Scope scope(cluster.world(0));
        for (auto* d : cluster.world(0).findObjectsOfType<PlayerDamage>())
            if (d->gameObject() != own[0]) copy = d->gameObject();
    }
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->transform()->Find("Body")->gameObject()->GetComponent<HeadLookController>(), nullptr);
    const std::string head = "Body/Skeleton/Hips/Spine/Chest/Neck/HeadJoint";
    auto elevation = [&] {
        const Transform* h = copy->transform()->Find(head);
        const Vector3 d = Vec3::Normalize(h->Find("Face")->position() - h->position());
        return std::asin(Mathf::Clamp(d.y, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    };
    // The look's pitch, as the owner's vertical look sets it (the look itself waits for the match).
    Transform* pitch = own[1]->transform()->Find("LookObject");
    struct Case {
        float lookUp;    // the owner's pitch
        float min, max;  // the copy's face elevation
    };
    for (const Case& c : {Case{0, -10, 5}, Case{30, 15, 35}, Case{-40, -50, -15}}) {
        pitch->localRotation = Quat::Euler(-c.lookUp, 0, 0);
        cluster.step(150);
        EXPECT_GT(elevation(), c.min) << "owner looks up " << c.lookUp;
        EXPECT_LT(elevation(), c.max) << "owner looks up " << c.lookUp;
    }
    // The body's clip table has every clip the copies are told to play.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(cluster.world(i).log().contains("no clip")) << "client " << i;
        EXPECT_FALSE(cluster.world(i).log().contains("no skeleton")) << "client " << i;
    }
}

}  // namespace
}  // namespace sk::test
