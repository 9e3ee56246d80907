// The local player's first-person feel on the shipped character templates: the view hierarchy, the
// mouse look at several frame rates, the camera bob and weapon sway, footsteps, ladders and slow motion.
#include <gtest/gtest.h>

#include <cmath>

#include "game/bots/CharacterArming.h"
#include "game/player/CameraBob.h"
#include "game/player/FPSMouseLook.h"
#include "game/player/FPSSoundController.h"
#include "game/player/FPScontroller.h"
#include "game/player/Ladder.h"
#include "game/player/LadderPlayer.h"
#include "game/player/SlowMotionEffect.h"
#include "game/player/WalkSway.h"
#include "game/ui/Settings.h"
#include "game/weapons/CharacterFixture.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Transform.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/store/PlayerPrefs.h"
#include "support/game/ShippedContent.h"
#include "support/net/Cluster.h"

namespace sk::test {
namespace {

// Drives the shipped characters through scripted input and fixed numbers of frames, then reads
// transforms, timers, tags and flags back. Single-player cases run on a Character, whose own world
// takes keys, axes and mouse pixels and moves on with step; LadderScene adds a wall and a
// climbable volume to it. Cases that need a room use a Cluster, where each client has its own
// world and has to connect and create or join the room before anything is spawned. Table-driven
// tests build a new character for each row, so no pose, timer or setting leaks from one row into
// the next.
constexpr float kTwoPi = 6.28318530718f;

// Walks the subtree depth first and counts objects, not components. The object passed in is tested
// too, so a match on the root adds one; a leaf ends the recursion with 0 or 1.
int countIn(GameObject& o, auto pred) {
    int n = pred(o) ? 1 : 0;
    for (Transform* c : o.transform()->children())
        n += countIn(*c->gameObject(), pred);
    return n;
}

TEST(FirstPersonView, ShippedCharactersCarryBodyYawLookPitchBobCameraAndOneWeaponHolder) {
    for (const char* templ : {"playerPrefab", "playerPrefabTwo"}) {
        SCOPED_TRACE(templ);
        Character c(templ);
        ASSERT_NE(c.root->GetComponent<FPSMouseLook>(), nullptr);
        EXPECT_EQ(c.root->GetComponent<FPSMouseLook>()->axes, FPSMouseLook::RotationAxes::MouseX);
        ASSERT_NE(c.look()->GetComponent<FPSMouseLook>(), nullptr);
        EXPECT_EQ(c.look()->GetComponent<FPSMouseLook>()->axes, FPSMouseLook::RotationAxes::MouseY);
        EXPECT_NE(c.find("LookObject/CameraBob")->GetComponent<CameraBob>(), nullptr);
        ASSERT_NE(c.camera(), nullptr);
        EXPECT_EQ(Camera::main(*c.world), c.camera()->GetComponent<Camera>());
        GameObject* holder = c.find("LookObject/CameraBob/MainCamera/Weapons");
        ASSERT_NE(holder, nullptr);
        EXPECT_NE(holder->GetComponent<WeaponManager>(), nullptr);
        EXPECT_NE(holder->GetComponent<WalkSway>(), nullptr);
        EXPECT_NE(c.root->GetComponent<LadderPlayer>(), nullptr);
        EXPECT_NE(c.root->GetComponent<FPSSoundController>(), nullptr);

        // The bots' arming adds nothing to a character that has it all.
        const auto objects = [&] { return countIn(*c.root, [](GameObject&) { return true; }); };
        // Taken before arming, so that one extra child anywhere under the root changes the total.
        // The step before the recount gives whatever arming might add a frame to show up.
        const int before = objects();
        CharacterArming::armOwn(*c.root);
        c.step();
        EXPECT_EQ(objects(), before);
        EXPECT_EQ(countIn(*c.root, [](GameObject& o) { return o.GetComponent<WeaponManager>() != nullptr; }),
                  1);
        // Two is the yaw look on the root plus the pitch look on LookObject. A third would turn
        // the view twice for the same mouse movement.
        EXPECT_EQ(countIn(*c.root, [](GameObject& o) { return o.GetComponent<FPSMouseLook>() != nullptr; }),
                  2);
    }
}

TEST(FirstPersonLook, PixelsTurnByTheSettingsSensitivityAndPitchStopsAtEighty) {
    // Expected angles are pixels x 0.1 x sensitivity, with pitch then clamped to 80 either way. At
    // the default 1.5, 100 px give 15 degrees; at 4, 900 px would give 360 and stop at 80.
    struct Case {
        float sensitivity;  // 0: no settings in the scene
        Vector2 pixels;
        float yaw, pitch;  // expected degrees
    };
    const Case cases[] = {
        {0, {100, 0}, 15, 0},     // the default 1.5 until the settings are loaded
        {0, {-40, 60}, -6, 9},    // left and up
        {4, {100, 0}, 40, 0},     // 100 px x 0.1 x 4
        {4, {0, -50}, 0, -20},    // down
        {4, {0, 900}, 0, 80},     // up against the limit
        {4, {0, -900}, 0, -80},   // down against the limit
        {1.5f, {2400, 0}, 0, 0},  // a full turn: yaw comes back round
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.sensitivity << " " << k.pixels.x << "," << k.pixels.y);
        Character c;
        // A row with sensitivity 0 creates no Settings object at all, which is how the fallback
        // value is reached; it does not test a stored zero.
        if (k.sensitivity > 0)
            c.world->createObject("Settings")->AddComponent<Settings>()->UpdateSensitivity(k.sensitivity);
        const float yaw0 = c.yaw();
        c.input().moveMouseBy(k.pixels);
        c.step();
        // DeltaAngle gives the shortest signed difference, so the starting yaw drops out and 2400
        // px x 0.15 = 360 degrees compares as 0. Pitch needs no such wrapping because it stays
        // within 80 of level.
        EXPECT_NEAR(Mathf::DeltaAngle(yaw0, c.yaw()), k.yaw, 1e-3f);
        EXPECT_NEAR(c.pitch(), k.pitch, 1e-3f);
        // The camera looks where the pitch says: positive pitch looks up.
        EXPECT_NEAR(c.camera()->transform()->forward().y, std::sin(k.pitch * Mathf::Deg2Rad), 1e-3f);
    }
}

TEST(FirstPersonLook, ThreeHundredPixelsOverASecondTurnFortyFiveDegreesAtAnyFrameRate) {
    for (int fps : {30, 60, 144}) {
        SCOPED_TRACE(fps);
        Character c;
        const float yaw0 = c.yaw();
        // The same 300 px arrive in different portions, about 10 a frame at 30 fps and 2 at 144.
        // The total stays 300 x 0.15 = 45 degrees only if the look adds up pixels without
        // multiplying by frame time.
        c.moveMouse({300, 0}, 1, fps);
        EXPECT_NEAR(Mathf::DeltaAngle(yaw0, c.yaw()), 45, 1e-2f);
        c.moveMouse({0, 300}, 1, fps);
        // 45 is well short of the 80 degree limit, so the clamp cannot hide a wrong sum here.
        EXPECT_NEAR(c.pitch(), 45, 1e-2f);
    }
}

TEST(FirstPersonLook, RecoilRaisesThePitchUntilTheNextUpdateClampsIt) {
    Character c;
    FPSMouseLook* look = c.look()->GetComponent<FPSMouseLook>();
    c.input().moveMouseBy({0, 520});  // 78 degrees
    c.step();
    // Sent to the root but handled by the look on a child object. The kick is added directly, 78 +
    // 5 = 83, and is read before another frame runs.
    c.root->BroadcastMessage("Recoil", 5.0f);
    EXPECT_NEAR(look->rotationY, 83, 1e-3f) << "the kick may pass the limit";
    // No new mouse movement is queued, so the drop from 83 to 80 comes from the clamp in the
    // look's own update.
    c.step();
    EXPECT_NEAR(look->rotationY, 80, 1e-3f);
}

TEST(LookSensitivity, NeverZeroNorOutOfRange) {
    struct Case {
        bool stored;
        float value, expected;
    };
    // Usable values are held to 0.1 to 10, so 25 becomes 10 and 0.01 becomes 0.1. Zero and
    // not-a-number count as unset and give 1.5 instead of the nearest bound.
    const Case cases[] = {{false, 0, 1.5f},    {true, 0, 1.5f}, {true, 25, 10},
                          {true, 0.01f, 0.1f}, {true, 3, 3},    {true, std::nanf(""), 1.5f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        Character c;
        // The preference has to be stored before the component is added: the checks follow
        // directly, with no frame in between.
        if (k.stored) c.world->system<PlayerPrefs>().setFloat("sensitivity", k.value);
        auto* s = c.world->createObject("Settings")->AddComponent<Settings>();
        EXPECT_FLOAT_EQ(s->Sensitivity, k.expected);
        EXPECT_FLOAT_EQ(Settings::lookSensitivity(*c.world), k.expected);
        s->Sensitivity = 0;  // driving
        s->RestoreSensitivity();
        EXPECT_FLOAT_EQ(s->Sensitivity, k.expected) << "leaving the vehicle gives the look back";
    }
    // Nothing loaded at all (the settings were never read): leaving a vehicle still turns again.
    Character c;
    auto* s = c.world->createObject("Settings")->AddComponent<Settings>();
    // With the remembered value also zero there is nothing to give back, so restoring has to fall
    // back to the default; otherwise the player could not turn after leaving the vehicle.
    s->OriginalSensitivity = 0;
    s->Sensitivity = 0;
    s->RestoreSensitivity();
    EXPECT_FLOAT_EQ(s->Sensitivity, 1.5f);
}

// ---- bob and sway ----

TEST(CameraBobbing, PhaseAfterFiftyStepsIsTheSameAtThreeFrameTimesAndInSlowMotion) {
    struct Case {
        float frame;  // seconds per frame
        float timeScale, physicsStep;
    };
    // The last row runs at half speed with a 0.005 s physics step, so one game second takes 200
    // physics steps instead of 50. Each must then advance the phase by a quarter as much for the
    // result to match.
    const Case cases[] = {
        {0.02f, 1, 0.02f}, {1 / 60.0f, 1, 0.02f}, {1 / 144.0f, 1, 0.02f}, {1 / 60.0f, 0.5f, 0.005f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.frame << " x" << k.timeScale);
        Character c;
        auto* bob = c.find("LookObject/CameraBob")->GetComponent<CameraBob>();
        c.world->time().timeScale = k.timeScale;
        c.world->time().fixedDeltaTime = k.physicsStep;
        // The phase is measured from wherever the timer stands after the fixture is built, not
        // from zero.
        const float t0 = bob->timer;
        // Progress is counted in physics time, not frames. The 1e-6 slack in the loop's bound
        // keeps rounding in the summed steps from costing one step too many.
        const double start = c.world->time().fixedTime;
        // One second of game time: 50 physics steps of the standard 0.02 s.
        while (c.world->time().fixedTime < start + 1.0 - 1e-6)
            c.step(1, k.frame);
        // 50 steps x 0.1 is 5 radians past the start, wrapped into one turn.
        const float expected = std::fmod(t0 + 50 * bob->idleBobbingSpeed, kTwoPi);
        // The timer and the expected phase can fall on opposite sides of the wrap: 0.0001 against
        // 6.2831 is a gap of almost a full turn. Taking the smaller of the gap and its complement
        // measures the short way round.
        const float off = std::fmod(std::abs(bob->timer - expected), kTwoPi);
        EXPECT_NEAR(std::min(off, kTwoPi - off), 0, 1e-3f) << bob->timer << " vs " << expected;
        EXPECT_FLOAT_EQ(bob->idleBobbingSpeed, 0.1f) << "the authored speeds are never scaled in place";
        EXPECT_FLOAT_EQ(bob->walkBobbingSpeed, 0.21f);
    }
}

TEST(CameraBobbing, StandingBobsAtAThirdProneHoldsTheCameraButNotTheWeapon) {
    Character c;
    auto* bob = c.find("LookObject/CameraBob")->GetComponent<CameraBob>();
    auto* sway = c.find("LookObject/CameraBob/MainCamera/Weapons")->GetComponent<WalkSway>();
    c.step(10);
    // Two fields differ only in the case of their first letter: BobbingAmount is the amount in use
    // now, bobbingAmount the full one it is derived from.
    EXPECT_FLOAT_EQ(bob->BobbingAmount, 0.3f * bob->bobbingAmount);
    EXPECT_FLOAT_EQ(bob->bobbingSpeed, bob->idleBobbingSpeed);
    c.motor()->prone = true;
    // Both phases are read after going prone and before the next frame, so any change belongs to
    // the prone state. The two components keep separate timers, which is why one can stop while
    // the other runs on.
    const float camPhase = bob->timer, swayPhase = sway->timer;
    const Vector3 camAt = bob->transform()->localPosition;
    c.step(10);
    EXPECT_FLOAT_EQ(bob->timer, camPhase);
    EXPECT_EQ(bob->transform()->localPosition, camAt);
    EXPECT_NE(sway->timer, swayPhase);
}

TEST(CameraBobbing, InTheAirTheBobRestsAtItsMidpoint) {
    Character c;
    GameObject* pivot = c.world->createObject("Pivot", c.look()->transform());
    // An offset from the parent makes resting at the midpoint distinguishable from falling back to
    // the local origin.
    pivot->transform()->localPosition = {0, 0.6f, 0};
    auto* bob = pivot->AddComponent<CameraBob>();
    // The height has to outlast 150 frames of falling; the grounded check below confirms that no
    // landing has cut the case short.
    c.root->transform()->setPosition({0, 100, 0});  // falling for a long while
    c.step(150);
    EXPECT_FALSE(c.motor()->grounded);
    EXPECT_LT(Vec3::Distance(pivot->transform()->localPosition, bob->midpoint), 1e-3f)
        << "not dropped to the pivot's origin";
}

// ---- footsteps ----

TEST(Footsteps, WalkingStepsEveryFortyFiveHundredthsRunningFasterNoneWithoutClips) {
    struct Case {
        bool run, clips;
        float interval;  // 0: none
    };
    const Case cases[] = {{false, true, 0.45f}, {true, true, 0.38f}, {false, false, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "run " << k.run << " clips " << k.clips);
        Character c;
        auto* steps = c.root->GetComponent<FPSSoundController>();
        if (!k.clips) steps->walkSounds.clear();
        auto* source = c.root->GetComponent<AudioSource>();
        c.input().setAxis("Vertical", 1);
        if (k.run) c.input().press("left shift");
        std::vector<double> at;
        // A footstep is recognised by a change of lastStep, so the value left from building the
        // fixture is the baseline and is not counted as a step.
        double last = steps->lastStep;
        for (int i = 0; i < 200; ++i) {
            c.step();
            if (steps->lastStep != last) {
                last = steps->lastStep;
                at.push_back(last);
                EXPECT_TRUE(source->isPlaying());
            }
        }
        if (k.interval == 0) {
            EXPECT_TRUE(at.empty());
            continue;
        }
        // 200 frames of 0.02 s are 4 seconds, room for about 8 walking steps. The loop then skips
        // the first gap, in which the character is still setting off from rest.
        ASSERT_GE(at.size(), 5u);
        for (size_t i = 2; i < at.size(); ++i)
            EXPECT_NEAR(at[i] - at[i - 1], k.interval, 0.021) << i;
    }
}

// ---- ladders ----

}  // namespace
// The wall's near face is at z = 1 and the volume fills z 0.7 to 1.0 in front of it, 1.2 wide and
// 8 high from the ground. Walking forward from the start therefore enters the volume before the
// wall stops the character.
struct LadderScene : Character {
    Ladder* ladder = nullptr;
    GameObject* volume = nullptr;

    // A wall 1 unit ahead of the character (it faces +z) with a ladder's trigger volume on its face,
    // so that whoever stands in the volume has the ladder within reach in front.
    LadderScene() {
        addBox(*world, "Wall", {0, 5, 1.5f}, {4, 10, 1});
        volume = addBox(*world, "LadderVolume", {0, 4, 0.85f}, {1.2f, 8, 0.3f});
        // As a solid box it would hold the character off, and walking in could not latch.
        volume->GetComponent<BoxCollider>()->isTrigger = true;
        GameObject* bottom = world->createObject("Bottom", volume->transform());
        bottom->transform()->localPosition = {0, -4, 0};
        GameObject* top = world->createObject("Top", volume->transform());
        top->transform()->localPosition = {0, 4, 0};
        ladder = volume->AddComponent<Ladder>();
        ladder->ladderBottom = bottom;
        ladder->ladderTop = top;
        step(2);
    }
    LadderPlayer* climber() const { return root->GetComponent<LadderPlayer>(); }
    float feetY() const { return root->transform()->position().y; }
};

namespace {
TEST(Ladders, WalkingInLatchesClimbingUpAndDownFollowsTheViewAndStrafingOutLetsGo) {
    LadderScene s;
    s.input().setAxis("Vertical", 1);
    // Asserted, not expected, because each later check in this test presumes a character on the
    // ladder.
    ASSERT_TRUE(stepUntil(
        *s.world, [&] { return s.climber()->latchedToLadder; }, 3));
    EXPECT_TRUE(s.motor()->onLadder) << "the movement controller heard OnLadder";
    EXPECT_EQ(s.climber()->currentLadder.get(), s.ladder);
    const float y0 = s.feetY();
    s.step(25);  // half a second at 6 units a second
    // 25 frames are 0.5 s, or 3 units at full climbing speed; asking for 2 leaves room for the
    // start. The ladder is 8 high, so its top is not reached and the latch must still hold.
    EXPECT_GT(s.feetY(), y0 + 2);
    EXPECT_TRUE(s.climber()->latchedToLadder);

    // Looking down far enough, forward climbs down.
    s.input().moveMouseBy({0, -400});  // 60 degrees down
    const float y1 = s.feetY();
    s.step(10);
    // 10 frames are 0.2 s, up to 1.2 units down, so the check has slack for the turn of the view.
    EXPECT_LT(s.feetY(), y1 - 0.5f);

    // Sideways out of the volume: the ladder lets go.
    s.input().setAxis("Vertical", 0);
    s.input().setAxis("Horizontal", 1);
    ASSERT_TRUE(stepUntil(
        *s.world, [&] { return !s.climber()->latchedToLadder; }, 3));
    EXPECT_FALSE(s.motor()->onLadder) << "OffLadder gave gravity back";
    EXPECT_TRUE(s.motor()->movement.enableGravity);
}

TEST(Ladders, SpaceLetsGoAndACopyOfAnotherPlayerNeverLatches) {
    LadderScene s;
    s.input().setAxis("Vertical", 1);
    ASSERT_TRUE(stepUntil(
        *s.world, [&] { return s.climber()->latchedToLadder; }, 3));
    s.input().press("space");
    // Forward stays held and the character is still at the ladder, so this also requires that it
    // does not latch again at once.
    s.step(2);
    EXPECT_FALSE(s.climber()->latchedToLadder);

    LadderScene r;
    // The tag is the one difference from the scene above, where the same input latched.
    r.root->tag = "Remote";
    r.input().setAxis("Vertical", 1);
    r.step(100);
    EXPECT_FALSE(r.climber()->latchedToLadder);
}

// ---- slow motion ----

TEST(SlowMotion, QTogglesTimeStepAndPitchAloneButNotInARoom) {
    Character c;
    auto* effect = c.world->createObject("SlowMo")->AddComponent<SlowMotionEffect>();
    auto* source = c.root->GetComponent<AudioSource>();
    AudioSystem& audio = c.world->system<AudioSystem>();
    source->pitch = 1.3f;  // a source's own pitch, as an engine's follows its revs
    c.input().tap("q");
    c.step(2);
    EXPECT_TRUE(effect->slowMotion);
    EXPECT_FLOAT_EQ(c.world->time().timeScale, 0.5f);
    // A quarter of the normal 0.02 s step at half time scale makes 100 physics steps per real
    // second instead of 50, so slowed movement stays smooth.
    EXPECT_FLOAT_EQ(c.world->time().fixedDeltaTime, 0.005f);
    EXPECT_FLOAT_EQ(audio.pitch, 0.5f);
    EXPECT_FLOAT_EQ(source->pitch, 1.3f) << "the source keeps its own pitch";
    // A sound started after the switch is slowed too: 1 s of real time plays 0.5 s of it.
    auto* later = c.world->createObject("Later")->AddComponent<AudioSource>();
    // The clip is far longer than the second played, so its end cannot cut the measured position
    // short.
    later->clip = AudioClip{"long", 10.0f};
    later->Play();
    c.step(50);
    EXPECT_NEAR(later->time(), 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(audio.played().back().pitch, 0.5f);
    c.input().tap("q");
    c.step(2);
    EXPECT_FALSE(effect->slowMotion);
    EXPECT_FLOAT_EQ(c.world->time().timeScale, 1);
    EXPECT_FLOAT_EQ(c.world->time().fixedDeltaTime, 0.02f);
    EXPECT_FLOAT_EQ(audio.pitch, 1);
    EXPECT_FLOAT_EQ(source->pitch, 1.3f) << "switching back does not flatten the source's pitch to 1";

    ClusterOptions one;
    one.clients = 1;
    Cluster cluster(one);
    ASSERT_TRUE(cluster.connect(0));
    // The room has to exist before the key is tapped, since outside one the same tap does switch
    // slow motion on.
    ASSERT_TRUE(cluster.createRoom(0, "Room"));
    World& w = cluster.world(0);
    SlowMotionEffect* inRoom = nullptr;
    {
        World::Scope scope(w);
        inRoom = w.createObject("SlowMo")->AddComponent<SlowMotionEffect>();
        w.system<Input>().scripted().tap("q");
    }
    cluster.step(3);
    EXPECT_FALSE(inRoom->slowMotion);
    EXPECT_FLOAT_EQ(w.time().timeScale, 1) << "a room runs in real time for everybody";
}

// ---- remote copies ----

TEST(FirstPersonView, RemoteCopiesHaveNoCameraNoLookAndTheMainCameraIsTheOwnOne) {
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
        // The clients' worlds are separate, so each needs a floor of its own for the characters in
        // it to stand on.
        addBox(cluster.world(i), "Floor", {0, -0.5f, 0}, {200, 1, 200});
        own[i] = cluster.net(i).Instantiate(i == 0 ? "playerPrefab" : "playerPrefabTwo", {i * 4.0f, 0.05f, 0},
                                            Quaternion{1, 0, 0, 0});
    }
    cluster.step(20);
    World& w = cluster.world(0);
    World::Scope scope(w);
    GameObject* copy = nullptr;
    // Two players are in the room, so in client 0's world the one that is not its own character is
    // the copy of client 1's.
    for (auto* look : w.findObjectsOfType<PlayerDamage>())
        if (look->gameObject() != own[0]) copy = look->gameObject();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->tag, "Remote");
    Camera* main = Camera::main(w);
    ASSERT_NE(main, nullptr);
    // Going up from the camera to its root shows whose it is; a copy bringing a live camera along
    // could take over the player's view.
    EXPECT_EQ(main->transform()->root()->gameObject(), own[0]);
    EXPECT_EQ(countIn(*copy, [](GameObject& o) { return o.GetComponent<FPSMouseLook>() != nullptr; }), 0);
    EXPECT_EQ(countIn(*copy, [](GameObject& o) { return o.GetComponent<CameraBob>() != nullptr; }), 0);
    EXPECT_EQ(countIn(*copy,
                      [](GameObject& o) {
                          // A camera on an inactive object is allowed and not counted, while the
                          // look and bob components must be missing from the copy altogether.
                          auto* cam = o.GetComponent<Camera>();
                          return cam && o.activeInHierarchy();
                      }),
              0);
    EXPECT_EQ(copy->GetComponent<LadderPlayer>(), nullptr);
}

}  // namespace
}  // namespace sk::test
