// The shipped helicopter's game side on one client: getting in and out (in the air and on the ground),
// the chase camera, aiming and firing (at the sky too), the stream, and template data it must survive.
#include <gtest/gtest.h>

#include <cmath>

#include "CarTrack.h"
#include "game/vehicles/HelicopterBehaviour.h"
#include "game/weapons/Bullet.h"
#include "platform/net/NetStream.h"
#include "platform/vehicles/HelicopterController.h"

namespace sk::test {
namespace {

struct Pilot {
    CarTrack track;
    GameObject* object = nullptr;
    HelicopterBehaviour* heli = nullptr;
    HelicopterController* controller = nullptr;
    Rigidbody* body = nullptr;

    Pilot() {
        object = track.world.instantiate("Helicopter", {-200, 0, -200}, Quat::identity);
        heli = object->GetComponent<HelicopterBehaviour>();
        controller = object->GetComponent<HelicopterController>();
        body = object->GetComponent<Rigidbody>();
        EXPECT_NE(heli, nullptr);
        track.world.run(0.5, 0.02f);
    }
    World& world() { return track.world; }
    ScriptedInput& input() { return track.input(); }
    void run(double s) { world().run(s, 0.02f); }
    void getIn() {
        ASSERT_EQ(track.detector->interactWith(*heli, true), VehicleDetector::Interaction::Entered);
    }
    void climb(double seconds) {
        run(4);  // the rotor runs up
        input().press("space");
        run(seconds);
        input().release("space");
        run(1);
    }
    size_t bullets() {
        size_t n = 0;
        for (auto* b : world().findObjectsOfType<Bullet>())
            n += !b->gameObject()->destroying();
        return n;
    }
};

TEST(HelicopterGame, APilotGetsInWithTheHelicopterCameraAndGetsOutLeftOfIt) {
    Pilot p;
    p.getIn();
    VehicleDetector& d = *p.track.detector;
    EXPECT_EQ(d.mode, CameraMode::HelicopterChase);
    EXPECT_EQ(d.CurrentVehicle.get(), p.object);
    EXPECT_TRUE(p.heli->IsBeingDriven);
    EXPECT_EQ(p.object->layer, Physics::IgnoreRaycastLayer) << "its own object only";
    EXPECT_EQ(p.object->transform()->Find("MainRotor")->gameObject()->layer, 0);
    p.climb(2);
    ASSERT_GT(p.object->transform()->position().y, 8) << "flown by the pilot's keys";
    EXPECT_GT(p.controller->MainRotorSpeed(), 0);
    AudioSource* engine = p.controller->engineAudio.get();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_GT(engine->pitch, 0.5f) << "the pitch follows the rotor";
    // The chase camera sits 6 behind and 7 above the helicopter; its yaw stays within 70 degrees of
    // the heading, its pitch within 80.
    const Vector3 cam = d.transform()->position() - p.object->transform()->position();
    EXPECT_NEAR(Vec3::Dot(cam, p.object->transform()->forward()), -6, 0.1f);
    EXPECT_NEAR(cam.y, 7, 0.1f);
    p.input().moveMouseBy({5000, 5000});
    p.run(0.1);
    EXPECT_NEAR(d.y, 70, 0.01f);
    EXPECT_NEAR(d.x, -80, 0.01f);
    EXPECT_NEAR(Mathf::DeltaAngle(p.object->transform()->eulerAngles().y, d.transform()->eulerAngles().y), 70,
                1);
    d.x = 0;
    d.y = 0;

    // Out in the air: the helicopter is left to the physics (it falls), its engine gives nothing.
    p.input().tap("e");
    p.run(0.1);
    EXPECT_EQ(d.CurrentVehicle.get(), nullptr);
    EXPECT_EQ(d.mode, CameraMode::FPS);
    EXPECT_FALSE(p.heli->IsBeingDriven);
    EXPECT_EQ(p.controller->EngineForce(), 0);
    EXPECT_EQ(p.object->layer, 0);
    const Vector3 left = p.object->transform()->position() - p.object->transform()->right() * 5.0f;
    EXPECT_LT(Vec3::Distance(p.track.player->transform()->position(), left), 0.6f) << "5 to its left";
    const float high = p.object->transform()->position().y;
    p.run(0.5);
    EXPECT_LT(p.object->transform()->position().y, high - 0.5f) << "not frozen in the air";
    EXPECT_FALSE(engine->isPlaying());

    // Down on the ground it is frozen in place.
    p.run(4);
    EXPECT_TRUE(p.heli->IsOnGround());
    EXPECT_EQ(p.body->constraints(), RigidbodyConstraints::FreezeAll);
    p.run(5);
    EXPECT_EQ(p.controller->MainRotorSpeed(), 0) << "the rotors ran down";
}

TEST(HelicopterGame, FiresAtTheAimPointAndAtTheSkyAlongTheView) {
    Pilot p;
    p.getIn();
    p.climb(1);
    VehicleDetector& d = *p.track.detector;
    // Looking up into an empty sky: the first bullet flies along the view, not at the world's origin.
    d.x = -30;
    p.run(0.1);
    p.input().mouseDown(0);
    p.run(0.1);
    ASSERT_GE(p.heli->shotsFired, 1);
    const Vector3 aim = p.heli->lastMousePos;
    const Vector3 view = d.transform()->forward();
    EXPECT_GT(Vec3::Dot(Vec3::Normalize(aim - d.transform()->position()), view), 0.99f);
    for (auto* b : p.world().findObjectsOfType<Bullet>())
        EXPECT_GT(Vec3::Dot(b->transform()->forward(), Vec3::up), 0.2f) << "up toward the sky";
    // Still at the sky: it keeps firing toward the last aim point.
    const int shots = p.heli->shotsFired;
    p.run(0.5);
    EXPECT_GT(p.heli->shotsFired, shots + 3);
    EXPECT_EQ(p.heli->lastMousePos, aim);
    // Looking down at the floor: the aim point is where the view ray meets it.
    d.x = 40;
    p.run(0.2);
    EXPECT_NEAR(p.heli->lastMousePos.y, 0, 0.05f);
    p.input().mouseUp(0);
    p.run(0.1);
    EXPECT_FALSE(p.heli->IsShooting);
}

TEST(HelicopterGame, NoWeaponsAndNoHitClipsAreSafe) {
    Pilot p;
    p.heli->Weapons.clear();
    p.heli->CurWeapon = -1;
    p.heli->HitClips.clear();
    p.heli->hitClipsPlayed = 0;
    p.getIn();
    p.input().mouseDown(0);
    p.input().tap("1");
    p.run(0.5);
    EXPECT_EQ(p.heli->shotsFired, 0);
    // A knock on the floor with no hit sounds.
    p.input().tap("e");
    p.run(0.2);
    p.object->transform()->setPosition({-200, 3, -200});
    p.body->setConstraints(RigidbodyConstraints::None);
    p.run(2);
    EXPECT_EQ(p.heli->hitClipsPlayed, 0);
}

TEST(HelicopterGame, EveryCollisionPlaysAHitSound) {
    Pilot p;
    p.heli->hitClipsPlayed = 0;  // it was set on the floor
    p.object->transform()->setPosition({-200, 3, -200});
    p.body->setConstraints(RigidbodyConstraints::None);
    p.run(2);
    EXPECT_GE(p.heli->hitClipsPlayed, 1) << "dropped on the floor";
    EXPECT_LT(p.object->transform()->position().y, 0.02f) << "it came down on its skids before it froze";
    EXPECT_EQ(p.body->constraints(), RigidbodyConstraints::FreezeAll);
}

TEST(HelicopterGame, TheStreamCarriesRotorsAndAimAndRefusesBadTicks) {
    Pilot p;
    p.getIn();
    p.climb(1);
    p.heli->lastMousePos = {10, 2, 30};
    NetStream out;
    p.heli->OnSerializeNetworkView(out, true);
    // Another copy of it, as a remote client holds it.
    GameObject* other = p.world().instantiate("Helicopter", {50, 0, 50}, Quat::identity);
    auto* copy = other->GetComponent<HelicopterBehaviour>();
    NetStream in(out.takeValues(), 0);
    copy->OnSerializeNetworkView(in, false);
    EXPECT_EQ(copy->refusedTicks, 0);
    EXPECT_TRUE(copy->IsBeingDriven);
    EXPECT_EQ(copy->lastMousePos, Vector3(10, 2, 30));
    EXPECT_EQ(copy->heli->MainRotorSpeed(), p.controller->MainRotorSpeed());
    EXPECT_EQ(copy->heli->TailRotorSpeed(), p.controller->TailRotorSpeed());
    EXPECT_GT(copy->heli->MainRotorSpeed(), 0);
    EXPECT_EQ(copy->remotePos, p.object->transform()->position());

    struct Bad {
        const char* what;
        void (*spoil)(HelicopterBehaviour::HeliState&);
    };
    for (const Bad& b : {Bad{"rotor NaN", [](auto& s) { s.mainRotorSpeed = std::nanf(""); }},
                         Bad{"negative rotor", [](auto& s) { s.tailRotorSpeed = -5; }},
                         Bad{"aim NaN", [](auto& s) { s.lastMousePos.x = std::nanf(""); }},
                         Bad{"far away", [](auto& s) { s.position.y = 1e7f; }},
                         Bad{"weapon 9", [](auto& s) { s.CurrentWeapon = 9; }},
                         Bad{"rotation", [](auto& s) { s.rotation = Quaternion(0, 0, 0, 0); }}}) {
        SCOPED_TRACE(b.what);
        HelicopterBehaviour::HeliState s;
        b.spoil(s);
        NetStream w;
        HelicopterBehaviour::serializeHeli(w, s);
        NetStream r(w.takeValues(), 0);
        const int refused = copy->refusedTicks;
        copy->OnSerializeNetworkView(r, false);
        EXPECT_EQ(copy->refusedTicks, refused + 1);
        EXPECT_EQ(copy->lastMousePos, Vector3(10, 2, 30));
    }
    // A tick cut short is refused too.
    NetStream shortTick;
    bool driven = true;
    shortTick.Serialize(driven);
    NetStream r(shortTick.takeValues(), 0);
    copy->OnSerializeNetworkView(r, false);
    EXPECT_GT(copy->refusedTicks, 6);
}

}  // namespace
}  // namespace sk::test
