// The first map and the character templates as content: what the match and the movement rely on.
#include <gtest/gtest.h>

#include "game/match/MovingPlatform.h"
#include "game/player/FPScontroller.h"
#include "platform/core/GameObject.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"
#include "support/game/MatchCluster.h"

namespace sk::test {
namespace {

// Both templates must meet the same figures, so a change to one prefab alone fails here under that
// prefab's name. The values are the capsule's size and its limits for slopes and steps, and the
// standing height must equal the capsule's height of 2.
TEST(MapContent, CharacterTemplatesCarryTheCapsuleAndTheMovementParts) {
    MatchCluster m(1);
    World& w = m.world(0);
    for (const char* name : {"playerPrefab", "playerPrefabTwo"}) {
        GameObject* o = w.instantiate(name, Vector3(0, 5, 0));
        ASSERT_NE(o, nullptr) << name;
        auto* cc = o->GetComponent<CharacterController>();
        ASSERT_NE(cc, nullptr) << name;
        EXPECT_FLOAT_EQ(cc->height, 2);
        EXPECT_FLOAT_EQ(cc->radius, 0.4f);
        EXPECT_FLOAT_EQ(cc->slopeLimit, 45);
        EXPECT_FLOAT_EQ(cc->stepOffset, 0.3f);
        auto* fps = o->GetComponent<FPScontroller>();
        ASSERT_NE(fps, nullptr) << name;
        ASSERT_TRUE(fps->lookObj) << name << ": the look pivot";
        // The pivot has to be a direct child of the character; a pivot deeper in the hierarchy
        // fails too.
        EXPECT_EQ(fps->lookObj->transform()->parent(), o->transform());
        EXPECT_FLOAT_EQ(fps->standartHeight, 2);
    }
}

TEST(MapContent, MapLoadsByItsSceneNameWithItsPartsInPlace) {
    MatchCluster m(1);
    World& w = m.world(0);
    ASSERT_TRUE(w.scenes().loadScene(kMap));
    EXPECT_NE(w.findWithTag("Network"), nullptr);
    EXPECT_NE(w.findWithTag("EnableHelper"), nullptr);
    EXPECT_NE(w.find("RoomCamera"), nullptr);
    GameObject* platform = w.find("MovingPlatform");
    ASSERT_NE(platform, nullptr);
    ASSERT_NE(platform->GetComponent<Rigidbody>(), nullptr);
    EXPECT_TRUE(platform->GetComponent<Rigidbody>()->isKinematic());
    const Vector3 before = platform->transform()->position();
    m.seconds(3);
    EXPECT_GT(Vec3::Distance(platform->transform()->position(), before), 1.0f) << "the platform travels";
    // A character dropped on the walkable ramp stays up there; on the steep one it slides to the floor.
    for (const char* ramp : {"Ramps/RampWalkable", "Ramps/RampSteep"}) {
        GameObject* r = w.find(ramp);
        ASSERT_NE(r, nullptr) << ramp;
        GameObject* character =
            w.instantiate("playerPrefab", r->transform()->position() + Vector3(0, 1.5f, 0));
        ASSERT_NE(character, nullptr);
        m.seconds(3);
        // The height after 3 s tells the two outcomes apart: above 0.5 the character still stands
        // on the ramp, below it he has slid down to the floor.
        const float y = character->transform()->position().y;
        if (std::string(ramp) == "Ramps/RampWalkable")
            EXPECT_GT(y, 0.5f) << "walkable ramp";
        else
            EXPECT_LT(y, 0.5f) << "too steep to stand on";
        // The first character is gone before the second is dropped, so the two ramps are tried one
        // at a time.
        w.destroy(character);
        m.seconds(0.1);
    }
}

TEST(MapContent, PlatformGoesThereAndBackWithRestsAtTheEnds) {
    MovingPlatform p;
    p.pointA = Vector3(-8, 0, 0);
    p.pointB = Vector3(8, 0, 0);
    p.speed = 2;  // 8 s each way
    p.pauseAtEnds = 1;
    struct Case {
        double t;
        float x;
    };
    // One round trip takes 18 s: rest at -8 until 1 s, travel until 9 s, rest at 8 until 10 s,
    // travel back until 18 s. At 5 s the platform has moved for 4 s at speed 2, so x = -8 + 8 = 0.
    // At 14 s it is halfway back, and 23 s is 5 s into the second trip, so x is 0 again.
    for (const Case c : {Case{0, -8}, Case{1, -8}, Case{5, 0}, Case{9, 8}, Case{10, 8}, Case{14, 0},
                         Case{18, -8}, Case{23, 0}}) {
        EXPECT_NEAR(p.positionAt(c.t).x, c.x, 1e-3) << c.t;
    }
}

}  // namespace
}  // namespace sk::test
