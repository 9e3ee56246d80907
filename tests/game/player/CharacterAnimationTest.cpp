// The third-person clip choice: the decision table over stance, ground, movement and direction, and
// the shipped character choosing from a touch stick's axes as well as from the keys.
#include <gtest/gtest.h>

#include "game/player/CharacterAnimation.h"
#include "game/weapons/CharacterFixture.h"

namespace sk::test {
namespace {

using Pose = CharacterAnimation::Pose;

// Calls the choice directly, with no world or character. The rows fix its precedence: crouch beats
// prone, and crouch also beats being in the air, so a crouched character off the ground gets
// "crouchFront" and not "jumpPose". Among directions, forward beats left and back beats left.
TEST(CharacterAnimationChoice, DecisionTable) {
    // The default-constructed set supplies the clip names that the rows expect, so changing a
    // default name means changing the table.
    const CharacterAnimation::animations set;
    // Rows may stop early, and the fields left out count as false. {false, false, true, true} is
    // therefore grounded and walking with no direction held, which sets the type but picks no
    // clip.
    struct Case {
        const char* what;
        Pose pose;
        const char* clip;  // nullptr: nothing changes
        const char* type;  // nullptr: the type is kept
    };
    // Pose fields: crouch, prone, grounded, walking, running, w, a, s, d.
    const Case cases[] = {
        {"standing still", {false, false, true, false, false}, "stayIdle", nullptr},
        {"in the air", {false, false, false, true, true, true}, "jumpPose", nullptr},
        {"walking forward", {false, false, true, true, false, true}, "walkFront", "Walking"},
        {"forward wins over left", {false, false, true, true, false, true, true}, "walkFront", "Walking"},
        {"left", {false, false, true, true, false, false, true}, "walkLeft", "Walking"},
        {"left and back is back",
         {false, false, true, true, false, false, true, true},
         "walkBack",
         "Walking"},
        {"right", {false, false, true, true, false, false, false, false, true}, "walkRight", "Walking"},
        {"back", {false, false, true, true, false, false, false, true}, "walkBack", "Walking"},
        {"walking with no direction", {false, false, true, true}, nullptr, "Walking"},
        {"running forward", {false, false, true, true, true, true}, "runFront", "Running"},
        {"running sideways keeps the clip",
         {false, false, true, true, true, false, true},
         nullptr,
         "Running"},
        {"crouched still", {true, false, true, false}, "crouchIdle", "Crouch"},
        {"crouched and prone counts as crouched", {true, true, true, false}, "crouchIdle", "Crouch"},
        {"crouch walking right",
         {true, false, true, true, false, false, false, false, true},
         "crouchRight",
         "Crouch"},
        {"crouched in the air", {true, false, false, true, false, true}, "crouchFront", "Crouch"},
        {"prone still", {false, true, true, false}, "proneIdle", "Prone"},
        {"prone crawling back", {false, true, true, true, false, false, false, true}, "proneBack", "Prone"},
        {"prone left", {false, true, true, true, false, false, true}, "proneLeft", "Prone"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto c = CharacterAnimation::choose(set, k.pose);
        if (k.clip) {
            // Stops the test before a null clip is dereferenced on the next line.
            ASSERT_NE(c.clip, nullptr);
            EXPECT_EQ(*c.clip, k.clip);
        } else {
            EXPECT_EQ(c.clip, nullptr);
        }
        if (k.type) {
            ASSERT_NE(c.type, nullptr);
            // The type is a C string, so its text is compared; EXPECT_EQ would compare the two
            // addresses.
            EXPECT_STREQ(c.type, k.type);
        } else {
            EXPECT_EQ(c.type, nullptr);
        }
    }
}

// Runs the choice inside the full character, where the pose comes from real input and movement.
// "W" and "stick forward" must end in the same clip and type.
TEST(CharacterAnimationChoice, TheShippedCharacterChoosesFromTheStickAsFromTheKeys) {
    struct Case {
        const char* what;
        std::function<void(ScriptedInput&)> drive;
        const char* clip;
        const char* type;
    };
    const Case cases[] = {
        {"W", [](ScriptedInput& in) { in.press("w"); }, "walkFront", "Walking"},
        {"stick forward", [](ScriptedInput& in) { in.setAxis("Vertical", 0.8f); }, "walkFront", "Walking"},
        {"stick left", [](ScriptedInput& in) { in.setAxis("Horizontal", -0.8f); }, "walkLeft", "Walking"},
        {"stick back", [](ScriptedInput& in) { in.setAxis("Vertical", -0.8f); }, "walkBack", "Walking"},
        {"stick forward running",
         [](ScriptedInput& in) {
             // Running needs forward input together with the key, so the stick is pushed fully
             // forward while shift is held.
             in.setAxis("Vertical", 1);
             in.press("left shift");
         },
         "runFront", "Running"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new character for each case keeps held keys and axes from carrying over into the next
        // one.
        Character c("playerPrefab", 5, {"M4", "Pistol"});
        auto* anim = c.root->GetComponentInChildren<CharacterAnimation>();
        ASSERT_NE(anim, nullptr);
        // Lets the character settle on the ground before any input, as one in the air would show
        // "jumpPose" instead of the idle clip.
        c.step(20);
        // Fixes the starting clip, so the clip checked after the input must come from that input.
        EXPECT_EQ(anim->animationSyncHelper, "stayIdle");
        EXPECT_EQ(anim->animationForHands, "gunIdle") << "the M4 is held with both hands";
        EXPECT_EQ(anim->activeWeapon, "M4");
        k.drive(c.input());
        // The pose follows actual movement, so the character gets 30 steps to start walking or
        // running before the clip is read.
        c.step(30);
        EXPECT_EQ(anim->animationSyncHelper, k.clip);
        EXPECT_EQ(anim->animationType, k.type);
    }
}

}  // namespace
}  // namespace sk::test
