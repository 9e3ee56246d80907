// The animation player, evaluated headless at a fixed dt: clip ends and wrap modes, speeds,
// cross-fades, queued cross-fades, layers with bone restrictions, stop and rewind, clips from content.
#include <gtest/gtest.h>

#include "platform/anim/AnimComponents.h"
#include "platform/anim/Animation.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"

namespace sk {
namespace {

// The player belongs to the world, so the returned pointer is good only while that world lives.
// Tests get each clip's state by name afterwards to set its layer, speed or wrap mode.
Animation* makePlayer(World& w, std::initializer_list<AnimationClip> clips) {
    auto* a = w.createObject("Body")->AddComponent<Animation>();
    for (const auto& c : clips)
        a->AddClip(c);
    return a;
}

// Every frame is 0.02 s, so 50 frames make a second. The frame counts in the tests below are
// worked out from this.
void frames(World& w, int n) {
    for (int i = 0; i < n; ++i)
        w.step(0.02f);
}

TEST(AnimationTiming, ClipsEndOrWrapByTheirModeAtTheFrameTheirLengthPredicts) {
    // time is how long the state has played, scaled by its speed, and runs on past the clip's
    // length; sample is the place in the clip it maps to. At 0.6 s in a 0.5 s clip, Loop samples
    // 0.1, PingPong 0.4 on the way back and ClampForever the end at 0.5. A clip that has ended
    // reads zero for both.
    struct Case {
        WrapMode wrap;
        float speed;
        int frames;
        bool playing;
        float time;
        float sample;
    };
    // A clip of 0.5 s.
    const Case cases[] = {
        {WrapMode::Once, 1, 24, true, 0.48f, 0.48f},    {WrapMode::Once, 1, 25, false, 0, 0},
        {WrapMode::Default, 1, 25, false, 0, 0},        {WrapMode::Loop, 1, 30, true, 0.6f, 0.1f},
        {WrapMode::PingPong, 1, 30, true, 0.6f, 0.4f},  {WrapMode::ClampForever, 1, 30, true, 0.6f, 0.5f},
        {WrapMode::Once, 0.5f, 49, true, 0.49f, 0.49f}, {WrapMode::Once, 0.5f, 50, false, 0, 0},
        {WrapMode::Once, 2, 12, true, 0.48f, 0.48f},    {WrapMode::Once, 2, 13, false, 0, 0},
    };
    // Expected end frames follow from 0.5 / (0.02 * speed): 25 at normal speed and 50 at half. At
    // double speed it is 12.5, so the clip still plays after frame 12 (0.48 s) and has ended after
    // frame 13.
    for (const auto& c : cases) {
        World w;
        Animation* a = makePlayer(w, {{"Fire", 0.5f, WrapMode::Default}});
        (*a)["Fire"]->wrapMode = c.wrap;
        (*a)["Fire"]->speed = c.speed;
        ASSERT_TRUE(a->Play("Fire"));
        frames(w, c.frames);
        const AnimationState* s = a->state("Fire");
        EXPECT_EQ(a->IsPlaying("Fire"), c.playing)
            << static_cast<int>(c.wrap) << " " << c.speed << " " << c.frames;
        EXPECT_NEAR(s->time(), c.time, 1e-4f) << static_cast<int>(c.wrap) << " " << c.frames;
        EXPECT_NEAR(s->sampleTime(), c.sample, 1e-4f) << static_cast<int>(c.wrap) << " " << c.frames;
    }
}

TEST(AnimationTiming, ASpeedOfLengthOverDurationMakesAReloadLastExactlyThatLong) {
    World w;
    Animation* a = makePlayer(w, {{"Reload", 1.2f, WrapMode::Once}});
    AnimationState* reload = a->state("Reload");
    const float reloadTime = 2;
    a->Stop("Reload");
    // 1.2 / 2 gives a speed of 0.6, or 0.012 s of clip per frame. After 99 frames the clip stands
    // at 1.188 s, and the 100th brings it to its end, 2 s after the start.
    reload->speed = reload->length() / reloadTime;
    a->Rewind("Reload");
    a->Play("Reload");
    frames(w, 99);
    EXPECT_TRUE(a->IsPlaying("Reload"));
    frames(w, 1);
    EXPECT_FALSE(a->IsPlaying("Reload"));
}

TEST(AnimationTiming, TheScaledClockDrivesAnimation) {
    World w;
    w.time().timeScale = 0.5f;
    Animation* a = makePlayer(w, {{"Idle", 1, WrapMode::Loop}});
    a->Play("Idle");
    frames(w, 10);
    // Ten frames of 0.02 s at half time scale move the clip by 0.1 s.
    EXPECT_NEAR(a->state("Idle")->time(), 0.1f, 1e-5f);
}

TEST(AnimationPlay, PlayStopsItsLayerContinuesWhatPlaysAndRewindRestarts) {
    World w;
    Animation* a =
        makePlayer(w, {{"walk", 1, WrapMode::Loop}, {"run", 1, WrapMode::Loop}, {"aim", 1, WrapMode::Loop}});
    // The other two clips share the default layer, so this one is outside the reach of a plain
    // Play.
    a->state("aim")->layer = 4;
    a->Play("walk");
    a->Play("aim");
    frames(w, 10);
    a->Play("walk");  // already playing: carries on
    EXPECT_NEAR(a->state("walk")->time(), 0.2f, 1e-5f);
    a->Play("run");
    EXPECT_FALSE(a->IsPlaying("walk"));
    EXPECT_FLOAT_EQ(a->state("walk")->time(), 0);  // stopping rewinds
    EXPECT_TRUE(a->IsPlaying("aim"));              // another layer
    frames(w, 5);
    // Rewinding sets the time back without stopping the clip, unlike Stop, which does both.
    a->Rewind("run");
    EXPECT_TRUE(a->IsPlaying("run"));
    EXPECT_FLOAT_EQ(a->state("run")->time(), 0);
    // StopAll reaches across layers, so this time the clip on layer 4 ends too.
    a->Play("walk", PlayMode::StopAll);
    EXPECT_FALSE(a->IsPlaying("aim"));
    EXPECT_EQ(a->playing(), std::vector<std::string>{"walk"});
    a->Stop();
    EXPECT_FALSE(a->isPlaying());
}

TEST(AnimationPlay, AnUnknownClipIsReportedOnceAndChangesNothing) {
    World w;
    w.log().setEchoLevel(LogLevel::Off);
    Animation* a = makePlayer(w, {{"Idle", 1, WrapMode::Loop}});
    a->Play("Idle");
    EXPECT_FALSE(a->Play("Null"));
    a->CrossFade("Null", 0.3f);
    EXPECT_EQ(a->CrossFadeQueued("Null"), nullptr);
    EXPECT_TRUE(a->IsPlaying("Idle"));
    EXPECT_EQ(a->state("Null"), nullptr);
    // Play, CrossFade and CrossFadeQueued all asked for the clip, yet there is one warning. Code
    // that asks every frame therefore cannot flood the log.
    EXPECT_EQ(w.log().count("no clip \"Null\"", LogLevel::Warning), 1u);
}

TEST(AnimationCrossFade, WeightsMoveOverTheFadeAndTheOldClipStopsWhenFaded) {
    World w;
    Animation* a = makePlayer(
        w,
        {{"walkFront", 1, WrapMode::Loop}, {"runFront", 1, WrapMode::Loop}, {"gunIdle", 1, WrapMode::Loop}});
    a->state("walkFront")->layer = 1;
    a->state("runFront")->layer = 1;
    a->state("gunIdle")->layer = 4;
    a->Play("walkFront");
    a->Play("gunIdle");
    // The fade takes ten frames. After five both clips weigh 0.5, and after ten the old one is
    // stopped instead of playing on at zero weight. The clip on layer 4 is not touched.
    a->CrossFade("runFront", 0.2f);
    frames(w, 5);
    EXPECT_NEAR(a->state("runFront")->weight, 0.5f, 1e-4f);
    EXPECT_NEAR(a->state("walkFront")->weight, 0.5f, 1e-4f);
    EXPECT_TRUE(a->IsPlaying("walkFront"));
    frames(w, 5);
    EXPECT_FALSE(a->IsPlaying("walkFront"));
    EXPECT_NEAR(a->state("runFront")->weight, 1, 1e-4f);
    EXPECT_TRUE(a->IsPlaying("gunIdle"));
    // Fading to what already plays at full weight changes nothing.
    a->CrossFade("runFront", 0.3f);
    frames(w, 1);
    EXPECT_NEAR(a->state("runFront")->weight, 1, 1e-4f);
    // With StopAll the fade also takes down the clip on the other layer. Fifteen frames are the
    // full 0.3 s.
    a->CrossFade("walkFront", 0.3f, PlayMode::StopAll);
    frames(w, 15);
    EXPECT_FALSE(a->IsPlaying("gunIdle"));
    EXPECT_FALSE(a->IsPlaying("runFront"));
}

TEST(AnimationCrossFade, AskingEveryFrameStillFinishesWithinTheFade) {
    World w;
    Animation* a = makePlayer(w, {{"stayIdle", 1, WrapMode::Loop}, {"runFront", 1, WrapMode::Loop}});
    a->Play("stayIdle");
    // Game code may ask for the same fade on every frame. If each call started the fade afresh,
    // the weight would never arrive; the 15 frames here are exactly the 0.3 s of a single fade.
    for (int i = 0; i < 15; ++i) {
        a->CrossFade("runFront", 0.3f);
        w.step(0.02f);
    }
    EXPECT_FALSE(a->IsPlaying("stayIdle"));
    EXPECT_FLOAT_EQ(a->state("runFront")->weight, 1);
    // Turning back half way through a fade starts a new one from where the weights are.
    a->CrossFade("stayIdle", 0.2f);
    // Half of the 0.2 s fade, so both clips still carry weight when the direction changes.
    frames(w, 5);
    a->CrossFade("runFront", 0.2f);
    // One frame later the clip that is now leaving must still play, since it has to fade out from
    // its current weight and not be cut. Ten more frames then cover the whole fade.
    frames(w, 1);
    EXPECT_TRUE(a->IsPlaying("stayIdle"));
    frames(w, 10);
    EXPECT_FALSE(a->IsPlaying("stayIdle"));
    EXPECT_FLOAT_EQ(a->state("runFront")->weight, 1);
}

TEST(AnimationQueue, QueuedClipsFollowEachOtherWithTheirFades) {
    World w;
    Animation* a = makePlayer(
        w, {{"A", 0.5f, WrapMode::Once}, {"B", 0.25f, WrapMode::Once}, {"C", 0.5f, WrapMode::Once}});
    // Each queued clip waits for the one before it and starts early by its own fade length, so
    // that the two overlap.
    a->CrossFadeQueued("A", 0.1f);
    a->CrossFadeQueued("B", 0.1f);
    a->CrossFadeQueued("C", 0.1f);
    EXPECT_EQ(a->playing(), std::vector<std::string>{"A"});  // nothing else played: A starts at once
    EXPECT_EQ(a->queued(), 2u);
    EXPECT_FALSE(a->state("A")->enabled);  // a copy plays, not the state itself
    // Frames are counted from the start of the test, not from the previous entry. With 0.02 s a
    // frame, A overlaps B from frame 20 and ends at 25. C is due at 0.55 s, which is frame 27.5,
    // so it first shows at 28; B, due to end at 0.65 s, is gone at 33, and C ends 25 frames after
    // its start, at 53.
    struct At {
        int frame;
        std::vector<std::string> playing;
    };
    // B starts when A has 0.1 s left (0.4 s); C when B has 0.1 s left (0.4 + 0.15); C ends 0.5 s later.
    const At timeline[] = {{19, {"A"}},      {20, {"A", "B"}}, {24, {"A", "B"}}, {25, {"B"}}, {27, {"B"}},
                           {28, {"B", "C"}}, {32, {"B", "C"}}, {33, {"C"}},      {52, {"C"}}, {53, {}}};
    int done = 0;
    for (const auto& at : timeline) {
        // Steps only the difference, because the same world runs on through the whole timeline.
        frames(w, at.frame - done);
        done = at.frame;
        EXPECT_EQ(a->playing(), at.playing) << "after frame " << at.frame;
    }
    EXPECT_EQ(a->queued(), 0u);
    // Queued clips play as temporary copies, which must be removed at their end or the count would
    // grow with every queued shot.
    EXPECT_EQ(a->GetClipCount(), 3);  // the copies are gone
}

TEST(AnimationQueue, ALoopingClipHoldsTheQueueAndPlayNowDoesNotWait) {
    World w;
    Animation* a = makePlayer(w, {{"Idle", 1, WrapMode::Loop}, {"Fire", 0.2f, WrapMode::Once}});
    a->Play("Idle");
    AnimationState* queued = a->PlayQueued("Fire");
    ASSERT_NE(queued, nullptr);
    // The returned state is the queued copy, so its speed can be set before it starts without
    // changing the clip's own state.
    queued->speed = 2;
    // Two full rounds of the loop. A looping clip has no end for the queue to wait for, so the
    // queued one stays where it is.
    frames(w, 100);
    EXPECT_FALSE(a->IsPlaying("Fire"));
    EXPECT_EQ(a->queued(), 1u);
    // Stopping everything also empties the queue; otherwise the waiting clip would start as soon
    // as nothing played.
    a->Stop();
    EXPECT_EQ(a->queued(), 0u);
    a->Play("Idle");
    a->PlayQueued("Fire", QueueMode::PlayNow);
    EXPECT_TRUE(a->IsPlaying("Fire"));
    EXPECT_FALSE(a->IsPlaying("Idle"));
}

TEST(AnimationLayers, HigherLayersTakeTheBonesTheyAreRestrictedTo) {
    World w;
    GameObject* body = w.createObject("Body");
    auto* hips = w.createObject("Hips", body->transform())->transform();
    auto* spine = w.createObject("Spine", hips)->transform();
    auto* shoulderR = w.createObject("ShoulderR", spine)->transform();
    auto* handR = w.createObject("HandR", shoulderR)->transform();
    auto* legL = w.createObject("LegL", hips)->transform();
    auto* a = body->AddComponent<Animation>();
    a->AddClip({"runFront", 0.8f, WrapMode::Loop});
    a->AddClip({"gunIdle", 1, WrapMode::Loop});
    a->state("runFront")->layer = 1;
    AnimationState* hands = a->state("gunIdle");
    hands->layer = 4;
    // Restricts the clip to the shoulder and, by default, everything below it. The hand is
    // therefore included, while the spine above and the leg beside it are not.
    hands->AddMixingTransform(shoulderR);
    a->CrossFade("runFront", 0.3f);
    a->Play("gunIdle");
    frames(w, 20);
    EXPECT_FLOAT_EQ(a->blendWeight("gunIdle", handR), 1);
    // The higher layer takes the hand at full weight, which leaves nothing for the layer below.
    // The leg is outside the restriction and stays entirely with the running clip.
    EXPECT_FLOAT_EQ(a->blendWeight("runFront", handR), 0);
    EXPECT_FLOAT_EQ(a->blendWeight("runFront", legL), 1);
    EXPECT_FLOAT_EQ(a->blendWeight("gunIdle", legL), 0);
    EXPECT_FLOAT_EQ(a->blendWeight("gunIdle", spine), 0);
    // A fade of 0 applies the weight at once, with no frame needed. The lower layer receives what
    // the upper one leaves: 1 - 0.25 = 0.75.
    a->Blend("gunIdle", 0.25f, 0);
    EXPECT_FLOAT_EQ(a->blendWeight("gunIdle", handR), 0.25f);
    EXPECT_FLOAT_EQ(a->blendWeight("runFront", handR), 0.75f);
    // Adding the same bone again replaces its earlier entry, so the hand drops out of the
    // restriction.
    hands->AddMixingTransform(shoulderR, false);  // the shoulder alone, not the hand
    EXPECT_FLOAT_EQ(a->blendWeight("gunIdle", handR), 0);
    EXPECT_FLOAT_EQ(a->blendWeight("gunIdle", shoulderR), 0.25f);
}

TEST(AnimationContent, ClipsComeFromTemplateDataOrATableAndTheDefaultClipStarts) {
    // Clips can be given as the key of a separate table, as for the view model, or written out
    // inside the template, as for the body.
    auto content = std::make_shared<Content>();
    registerAnimComponents(content->registry());
    ASSERT_TRUE(
        content
            ->loadText(
                R"([{"name": "Idle", "length": 1.5, "wrapMode": "Loop"}, {"name": "Fire", "length": 0.3}])",
                "anim/ak_view.json", "anim/ak_view")
            .ok());
    ASSERT_TRUE(content
                    ->loadText(R"({"template": "ViewModel", "root": {"components": [
                      {"type": "Animation", "clips": "anim/ak_view", "clip": "Idle"}]}})",
                               "view.json")
                    .ok());
    ASSERT_TRUE(content
                    ->loadText(R"({"template": "Body", "root": {"components": [
                      {"type": "Animation", "clips": [{"name": "proneIdle", "length": 2}], "playAutomatically": false,
                       "clip": "proneIdle"}]}})",
                               "body.json")
                    .ok());
    World w({.name = "w", .seed = 1, .content = content});
    auto* view = w.instantiate("ViewModel")->GetComponent<Animation>();
    auto* body = w.instantiate("Body")->GetComponent<Animation>();
    ASSERT_TRUE(view && body);
    // One frame is enough for the default clip to have started.
    w.step(0.02f);
    EXPECT_TRUE(view->IsPlaying("Idle"));
    EXPECT_EQ(view->state("Idle")->clip().wrapMode, WrapMode::Loop);
    EXPECT_FLOAT_EQ(view->state("Fire")->length(), 0.3f);
    // The template names a default clip here too, but playAutomatically is false, so nothing may
    // start by itself.
    EXPECT_FALSE(body->isPlaying());
    EXPECT_FLOAT_EQ(body->state("proneIdle")->length(), 2);
}

TEST(AnimationContent, WrongClipDataNamesTheField) {
    // In order: no length, no name, an unknown clip wrap mode, clips that are neither a table key
    // nor a list, an unknown wrap mode for the player, a bone with two angles instead of three,
    // and a pose that is a list and not an object.
    const char* cases[] = {
        R"({"type": "Animation", "clips": [{"name": "Idle"}]})",
        R"({"type": "Animation", "clips": [{"length": 1}]})",
        R"({"type": "Animation", "clips": [{"name": "Idle", "length": 1, "wrapMode": "Forever"}]})",
        R"({"type": "Animation", "clips": 3})",
        R"({"type": "Animation", "wrapMode": "Sometimes"})",
        R"({"type": "Animation", "clips": [{"name": "Aim", "length": 1, "pose": {"Arm": [0, 90]}}]})",
        R"({"type": "Animation", "clips": [{"name": "Aim", "length": 1, "pose": ["Arm"]}]})",
    };
    for (const char* c : cases) {
        Content content;
        registerAnimComponents(content.registry());
        Status s = content.loadText(std::string(R"({"template": "T", "root": {"components": [)") + c + "]}}",
                                    "t.json");
        ASSERT_FALSE(s.ok()) << c;
        // Bad data written in the template is caught while loading, and the error leads back to
        // the file it came from.
        EXPECT_NE(s.error().find("t.json"), std::string::npos) << s.error();
    }
    // A clip table that is missing is reported when the player wakes.
    auto content = std::make_shared<Content>();
    registerAnimComponents(content->registry());
    // Loading succeeds although the table does not exist, because the key is only looked up when a
    // player wakes.
    ASSERT_TRUE(
        content
            ->loadText(
                R"({"template": "T", "root": {"components": [{"type": "Animation", "clips": "anim/none"}]}})",
                "t.json")
            .ok());
    World w({.name = "w", .seed = 1, .content = content});
    w.log().setEchoLevel(LogLevel::Off);
    // The player wakes during this call, so the error is in the log without any step.
    w.instantiate("T");
    EXPECT_TRUE(w.log().contains("no clip table \"anim/none\"", LogLevel::Error));
}

}  // namespace
}  // namespace sk

namespace sk {
namespace {

// A skeleton of three bones below the player's object, its rest pose taken when the player wakes.
struct Skeleton {
    // Declared first because every object below is created in it. The bones follow parents first,
    // as each needs its parent's transform.
    World w;
    GameObject* body = w.createObject("Body");
    Transform* root = w.createObject("Skeleton", body->transform())->transform();
    Transform* spine = w.createObject("Spine", root)->transform();
    Transform* arm = w.createObject("Arm", spine)->transform();
    Transform* leg = w.createObject("Leg", root)->transform();
    Animation* anim = nullptr;
    Skeleton() {
        // Offsets and a tilted leg make the rest pose differ from zero, so a reset to zero instead
        // of to rest would show up. They must be set before the player wakes.
        spine->localPosition = {0, 1, 0};
        arm->localPosition = {0.3f, 0.2f, 0};
        leg->localRotation = Quat::Euler(0, 0, 5);
        // The player wakes (and takes the rest pose) once its object is switched on.
        body->SetActive(false);
        anim = body->AddComponent<Animation>();
        // Names the bones' root and has to be set while the object is still off, since the player
        // reads it on waking. Clips can be added afterwards.
        anim->skeleton = "Skeleton";
        body->SetActive(true);
        anim->AddClip(aim());
        anim->AddClip({"Idle", 1, WrapMode::Loop});
    }
    // Keys the arm alone. The path starts below the skeleton's root, so the root's own name is not
    // part of it.
    static AnimationClip aim() {
        AnimationClip c{"Aim", 1, WrapMode::Loop};
        c.pose.push_back({"Spine/Arm", Quat::Euler(0, 0, 80)});
        return c;
    }
};

TEST(AnimationBones, TheSkeletonIsEveryBoneBelowItsRootParentsFirst) {
    Skeleton s;
    // The arm comes before the leg: a bone's whole branch is listed before its next sibling.
    const std::vector<Transform*> expected{s.root, s.spine, s.arm, s.leg};
    EXPECT_EQ(s.anim->bones(), expected);
}

TEST(AnimationBones, BonesNoClipKeysGetTheirRestPoseBackEveryFrameKeyedOnesTakeTheClip) {
    struct Case {
        const char* name;
        const char* playing;  // null: nothing
        float fade;           // cross-fade length; the pose is read after one frame of 0.02 s
        float armAngle;       // expected z angle of the arm (degrees)
    };
    const Case cases[] = {
        {"nothing plays", nullptr, 0, 0},
        {"a clip without keys", "Idle", 0, 0},
        {"the keyed clip", "Aim", 0, 80},
        // Weight 0.02 / 0.2 = 0.1 of the way after the first frame.
        {"the keyed clip fading in", "Aim", 0.2f, 8},
    };
    for (const Case& c : cases) {
        Skeleton s;
        // No frame has run since the fade was asked for, so the step below is its first.
        if (c.playing) s.anim->CrossFade(c.playing, c.fade);
        // Something bent every bone during the last frame (a head look, a script).
        for (Transform* b : {s.spine, s.arm, s.leg}) {
            // Both rotation and position are disturbed, on the keyed arm as well as on the others.
            // If the player did not put bones back each frame, such changes would pile up.
            b->localRotation = Quat::Euler(30, 40, 50) * b->localRotation;
            b->localPosition += Vector3(1, 2, 3);
        }
        s.w.step(0.02f);
        EXPECT_NEAR(Quat::Angle(s.spine->localRotation, Quat::identity), 0, 0.01f) << c.name;
        EXPECT_NEAR(Quat::Angle(s.leg->localRotation, Quat::Euler(0, 0, 5)), 0, 0.01f) << c.name;
        // The clip is blended from the rest pose. The arm rests at 0 degrees, so a weight of 0.1
        // gives 8 of the 80.
        EXPECT_NEAR(Quat::Angle(s.arm->localRotation, Quat::Euler(0, 0, c.armAngle)), 0, 0.05f) << c.name;
        EXPECT_NEAR(Vec3::Distance(s.spine->localPosition, {0, 1, 0}), 0, 1e-5f) << c.name;
        // The clip keys only the arm's rotation, so its position must return to rest even while
        // the clip drives it.
        EXPECT_NEAR(Vec3::Distance(s.arm->localPosition, {0.3f, 0.2f, 0}), 0, 1e-5f) << c.name;
        // A bone counts as driven from the first frame of a fade, even at a weight of 0.1.
        EXPECT_EQ(s.anim->driven(s.arm), c.playing && std::string(c.playing) == "Aim") << c.name;
        EXPECT_FALSE(s.anim->driven(s.leg)) << c.name;
    }
}

TEST(AnimationBones, AClipRestrictedToOtherBonesDoesNotDriveAndANewRestPoseHolds) {
    Skeleton s;
    // The clip's only key is on the arm, which the restriction now shuts out. The clip plays but
    // moves nothing, and the arm keeps its rest pose.
    s.anim->state("Aim")->AddMixingTransform(s.leg);
    s.anim->Play("Aim");
    s.w.step(0.02f);
    EXPECT_FALSE(s.anim->driven(s.arm));
    EXPECT_NEAR(Quat::Angle(s.arm->localRotation, Quat::identity), 0, 0.01f);
    s.anim->Stop();
    s.spine->localRotation = Quat::Euler(0, 90, 0);
    // Takes the bones as they stand at this moment. The spine is turned back right afterwards, and
    // the next frame must undo that and return it to 90 degrees.
    s.anim->SetRestPose();
    s.spine->localRotation = Quat::identity;
    s.w.step(0.02f);
    EXPECT_NEAR(Quat::Angle(s.spine->localRotation, Quat::Euler(0, 90, 0)), 0, 0.01f);
}

TEST(AnimationBones, KeyedPosesAndTheSkeletonComeFromContent) {
    auto content = std::make_shared<Content>();
    registerAnimComponents(content->registry());
    ASSERT_TRUE(content
                    ->loadText(R"({"template": "Body", "root": {"components": [
                      {"type": "Animation", "skeleton": "Rig", "clip": "Wave",
                       "clips": [{"name": "Wave", "length": 1, "wrapMode": "Loop", "pose": {"Arm": [0, 0, 45]}}]}],
                      "children": [{"name": "Rig", "children": [{"name": "Arm", "rotation": [0, 0, 10]},
                                                                {"name": "Leg", "rotation": [0, 0, 20]}]}]}})",
                               "body.json")
                    .ok());
    World w({.name = "w", .seed = 1, .content = content});
    GameObject* body = w.instantiate("Body");
    w.step(0.02f);
    w.step(0.02f);
    // The key replaces the authored rotation and is not added to it: the arm ends at 45 degrees,
    // not 55. The leg has no key and keeps the 20 degrees its template gave it as a rest pose.
    EXPECT_NEAR(Quat::Angle(body->transform()->Find("Rig/Arm")->localRotation, Quat::Euler(0, 0, 45)), 0,
                0.05f);
    EXPECT_NEAR(Quat::Angle(body->transform()->Find("Rig/Leg")->localRotation, Quat::Euler(0, 0, 20)), 0,
                0.05f);
    // The skeleton's root counts as a bone as well: Rig, Arm and Leg.
    EXPECT_EQ(body->GetComponent<Animation>()->bones().size(), 3u);
}

}  // namespace
}  // namespace sk
