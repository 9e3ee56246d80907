// What the health component, the corpse, the replication and the spawn barrier draw and show: the
// health box, the damage overlay, the hit marker, the vehicle boxes, the respawn countdown, the
// spawn-protection banner and the barrier's flash.
#include <gtest/gtest.h>

#include "game/player/SpawnProtection.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/vehicles/VehicleDetector.h"
#include "platform/audio/AudioSystem.h"
#include "platform/gui/Display.h"
#include "platform/gui/DisplayList.h"
#include "platform/gui/GuiService.h"
#include "support/game/MatchFixture.h"

namespace sk::test {
namespace {

// Reads each client's display list after a step and checks what is drawn, where, and how opaque it
// is. Items are found by their exact text or texture name, and their places are worked out from
// the display's current size. Fading items stay in the list at alpha 0, so being invisible is
// tested by alpha and not by absence. Most tests change the state of a character, step the match
// and look the item up again; the last one drives the spawn barrier in a world of its own.
const DisplayList& shown(World& w) {
    return w.system<Gui>().displayList();
}

// Gives the first item with this texture, or null when none is drawn. The pointer leads into the
// current list, so the tests look the item up again after stepping.
const DrawItem* texture(World& w, const std::string& name) {
    for (const auto& i : shown(w).items())
        if (i.texture == name) return &i;
    return nullptr;
}

// A negative x or y is measured from the right or bottom edge: on a display 800 wide, x = -220
// becomes 580. Width and height are taken as they are.
Rect screenRect(World& w, float x, float y, float width, float height) {
    const float W = static_cast<float>(w.system<Display>().width());
    const float H = static_cast<float>(w.system<Display>().height());
    return Rect(x < 0 ? W + x : x, y < 0 ? H + y : y, width, height);
}

// The ASSERT leaves this helper and not the calling test, so a caller that goes on to use the item
// needs its own null check.
void expectRect(const DrawItem* item, const Rect& r) {
    ASSERT_NE(item, nullptr);
    EXPECT_FLOAT_EQ(item->rect.x, r.x);
    EXPECT_FLOAT_EQ(item->rect.y, r.y);
    EXPECT_FLOAT_EQ(item->rect.width, r.width);
    EXPECT_FLOAT_EQ(item->rect.height, r.height);
}

TEST(PlayerDisplay, TheOwnerSeesHisHealthAndTheRedOverlayTheShooterSeesTheHitMarker) {
    Match m({2, "DM"});
    m.spawn(0, "Soldier");
    m.spawn(1, "Soldier");
    m.step(2);
    World& victim = m.world(1);
    World& shooter = m.world(0);
    expectRect(shown(victim).find("HP | 100"), screenRect(victim, -220, -55, 100, 45));
    ASSERT_NE(texture(victim, "bloodyScreen"), nullptr);
    EXPECT_FLOAT_EQ(texture(victim, "bloodyScreen")->color.a, 0);
    expectRect(texture(victim, "bloodyScreen"),
               screenRect(victim, 0, 0, static_cast<float>(victim.system<Display>().width()),
                          static_cast<float>(victim.system<Display>().height())));
    int markers = 0;
    for (const auto& i : shown(victim).items())
        markers += i.texture == "hitMark";
    EXPECT_EQ(markers, 1) << "one marker for the one remote copy; the owner's copy draws none";

    // The fraction matters: 100 - 25.7 = 74.3, and the box must read 74.
    m.hit(0, 1, 25.7f);
    // A single step is enough, because the marker comes from the shooter's own copy and does not
    // wait for the victim's client.
    m.step(1);
    const DrawItem* marker = texture(shooter, "hitMark");
    ASSERT_NE(marker, nullptr);
    // The marker is 26 pixels wide and high, so starting 13 before the middle centres it on the
    // screen.
    expectRect(marker, Rect(static_cast<float>(shooter.system<Display>().width()) / 2 - 13,
                            static_cast<float>(shooter.system<Display>().height()) / 2 - 13, 26, 26));
    EXPECT_GE(marker->color.a, 1) << "fully shown right after the hit";
    ASSERT_TRUE(m.stepUntil([&] { return shown(victim).find("HP | 74") != nullptr; })) << "health truncated";
    EXPECT_GT(texture(victim, "bloodyScreen")->color.a, 1);
    m.step(150);
    EXPECT_LT(texture(shooter, "hitMark")->color.a, 0.01f) << "the marker fades out";
    EXPECT_LT(texture(victim, "bloodyScreen")->color.a, 0.01f);
}

TEST(PlayerDisplay, InAVehicleTheBoxesShowTheVehicleAndTheWayOut) {
    Match m({1, "DM"});
    m.spawn(0, "Soldier");
    World& w = m.world(0);
    GameObject* detectorObject = w.createObject("Detector", m.copy(0, 0)->transform());
    VehicleDetector* detector = nullptr;
    {
        World::Scope s(w);
        detector = detectorObject->AddComponent<VehicleDetector>();
    }
    // The jeep has no VehicleDamage yet, so the exit box must appear without a vehicle health box
    // and without a crash on the missing component.
    GameObject* jeep = w.createObject("Jeep");
    detector->CurrentVehicle = jeep;
    m.step(1);
    EXPECT_EQ(shown(w).find("HP | 100"), nullptr);
    EXPECT_EQ(shown(w).find("Vehicle HP\n 0"), nullptr);
    expectRect(shown(w).find("[E]\nExit Vehicle"), screenRect(w, -110, -55, 100, 45));
    // 73.6 is shown as 73, cut off like the player's own health and not rounded to 74.
    jeep->AddComponent<VehicleDamage>()->Health = 73.6f;
    m.step(1);
    expectRect(shown(w).find("Vehicle HP\n 73"), screenRect(w, -220, -55, 100, 45));
    EXPECT_NE(shown(w).find("[E]\nExit Vehicle"), nullptr);
    detector->CurrentVehicle = nullptr;
    m.step(1);
    EXPECT_NE(shown(w).find("HP | 100"), nullptr);
}

TEST(PlayerDisplay, TheBannerShowsWhileProtectedAndTheCorpseCountsDown) {
    Match m({2, "DM"});
    m.spawn(1, "Soldier");
    m.spawn(0, "Soldier", /*protect=*/true);
    World& w = m.world(0);
    m.step(1);
    const char* banner = "<size=32><color=yelow>>SPAWN PROTECTION ACTIVE</color></size>";
    const DrawItem* b = nullptr;
    // No early exit, so the last matching item is kept; with no match b stays null and expectRect
    // reports it.
    for (const auto& i : shown(w).items())
        if (i.text == banner) b = &i;
    expectRect(b, screenRect(w, 5, -38, static_cast<float>(w.system<Display>().width()) - 5, 50));
    for (const auto& i : shown(m.world(1)).items())
        EXPECT_NE(i.text, banner) << "only the owner sees it";
    ASSERT_TRUE(m.stepUntil([&] { return !m.copy(0, 0)->IsSpawnProtected; }, 6));
    m.step(1);
    for (const auto& i : shown(w).items())
        EXPECT_NE(i.text, banner);

    {
        World::Scope s(w);
        m.health(0, 0)->TotalDamage(1000);
    }
    m.step(2);
    const DrawItem* label = shown(w).find(str("Respawn in: ", kCountdown));
    const int W = w.system<Display>().width(), H = w.system<Display>().height();
    // The halves are whole-number divisions: with a width of 1365 the label starts at 682 - 75 =
    // 607, not at 607.5.
    expectRect(label, Rect(static_cast<float>(W / 2 - 75), static_cast<float>(H / 2 - 15), 150, 30));
    ASSERT_TRUE(m.stepUntil([&] { return shown(w).find("Respawn in: 1") != nullptr; }, 1.5));
    EXPECT_EQ(shown(m.world(1)).find("Respawn in: 1"), nullptr)
        << "another player's corpse shows no countdown";
    ASSERT_TRUE(m.stepUntil([&] { return m.copy(0, 0) != nullptr; }, 2));
}

// The shield's alpha falls steadily by 0.5 in 0.1 seconds: 1, 0.5, 0. The third step would reach
// -0.5 and has to stop at 0.
TEST(SpawnBarrier, AHitFlashesTheShieldAndPlaysItsSound) {
    World w;
    World::Scope s(w);
    GameObject* o = w.createObject("Shield");
    o->transform()->setPosition({1, 2, 3});
    auto* r = o->AddComponent<Renderer>();
    auto* sp = o->AddComponent<SpawnProtection>();
    sp->HitClip = AudioClip("shieldHit", 0.3f);
    sp->ProtectionColor = Color{0, 0.5f, 1, 1};
    w.step(0.02f);
    EXPECT_FLOAT_EQ(r->color.a, 0);
    EXPECT_FLOAT_EQ(r->color.g, 0.5f);
    sp->GetHit();
    EXPECT_FLOAT_EQ(r->color.a, 1);
    EXPECT_EQ(w.system<AudioSystem>().countPlayed("shieldHit"), 1u);
    EXPECT_EQ(w.system<AudioSystem>().played().back().position, Vector3(1, 2, 3));
    w.step(0.1f);
    EXPECT_NEAR(r->color.a, 0.5f, 1e-4f);
    w.step(0.1f);
    w.step(0.1f);
    EXPECT_FLOAT_EQ(r->color.a, 0) << "never below 0";
}

}  // namespace
}  // namespace sk::test
