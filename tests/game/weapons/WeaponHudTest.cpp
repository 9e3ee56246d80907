// The local player's weapon HUD on the shipped character and weapons: where the crosshair, the
// ammunition box, the weapon bar and the scope are drawn at three screen sizes, what the box reads,
// how the crosshair's gap moves, the launcher's grenade models, the lamp, and one HUD per client.
#include <gtest/gtest.h>

#include "game/vehicles/VehicleBehaviour.h"
#include "game/weapons/AmmoDeactivator.h"
#include "game/weapons/AmmoDisplay.h"
#include "game/weapons/CharacterFixture.h"
#include "game/weapons/Flashlight.h"
#include "game/weapons/SniperScope.h"
#include "game/weapons/WeaponCrosshair.h"
#include "platform/audio/AudioSource.h"
#include "platform/gui/Display.h"
#include "platform/gui/DisplayList.h"
#include "platform/gui/GuiService.h"
#include "platform/render/Light.h"
#include "support/game/ShippedContent.h"
#include "support/net/Cluster.h"

namespace sk::test {
namespace {

// Extends Character with the lookups these tests repeat: the weapon in hand, the crosshair and
// what the GUI has drawn. Position and text checks read the display list, so they prove that
// something reached the screen and not merely that a component holds the right state.
struct Hud : Character {
    explicit Hud(const std::vector<std::string>& loadout, int W = 1280, int H = 720)
        : Character("playerPrefab", 9, loadout) {
        // The resolution is set before the thirty steps, so the HUD has already been drawn at the
        // requested size, with the first weapon in hand, when a test makes its first check.
        world->system<Display>().setResolution(W, H, false);
        step(30);
    }
    WeaponScript* selected() const { return manager()->SelectedWeapon.get(); }
    WeaponCrosshair* crosshair() const { return root->GetComponent<WeaponCrosshair>(); }
    const DisplayList& shown() const { return world->system<Gui>().displayList(); }
    std::vector<const DrawItem*> withTexture(const std::string& name) const {
        // The result holds pointers to drawn items, not copies, so the tests fetch it again after
        // stepping instead of keeping it.
        std::vector<const DrawItem*> out;
        for (const auto& i : shown().items())
            if (i.texture == name) out.push_back(&i);
        return out;
    }
    // Null means the text is not on screen. The vehicle test relies on that to show that an entry
    // is gone.
    const DrawItem* withText(const std::string& text) const { return shown().find(text); }
};

void expectRect(const DrawItem* item, const Rect& r) {
    // A fatal assertion leaves only this helper. A missing item is reported once without being
    // dereferenced, and the calling test goes on to its next check.
    ASSERT_NE(item, nullptr);
    EXPECT_FLOAT_EQ(item->rect.x, r.x);
    EXPECT_FLOAT_EQ(item->rect.y, r.y);
    EXPECT_FLOAT_EQ(item->rect.width, r.width);
    EXPECT_FLOAT_EQ(item->rect.height, r.height);
}

TEST(WeaponHud, RectanglesOfCrosshairAmmoBarAndScopeAtThreeScreenSizes) {
    struct Case {
        int W, H;
    };
    for (const Case k : {Case{1280, 720}, Case{1920, 1080}, Case{800, 600}}) {
        SCOPED_TRACE(testing::Message() << k.W << "x" << k.H);
        Hud h({"M4", "Sniper", "Knife"}, k.W, k.H);
        const float W = static_cast<float>(k.W), H = static_cast<float>(k.H);
        ASSERT_EQ(h.world->system<Display>().width(), k.W);
        // At rest the gap is 40: bars of 15 x 1 beside and above the centre.
        const auto bars = h.withTexture("crosshair");
        ASSERT_EQ(bars.size(), 4u);
        // On whole pixels (the screens are even, so the half of the 1-pixel width is dropped).
        expectRect(bars[0], Rect((W - 40) / 2 - 15, std::floor((H - 1) / 2), 15, 1));
        // The indices follow drawing order: left, right, top, bottom. At 1280 x 720 the left bar
        // starts at (1280 - 40) / 2 - 15 = 605 and ends at 620, the right one starts at 660, and
        // both lie at y = floor(719 / 2) = 359.
        expectRect(bars[1], Rect((W + 40) / 2, std::floor((H - 1) / 2), 15, 1));
        expectRect(bars[2], Rect(std::floor((W - 1) / 2), (H - 40) / 2 - 15, 1, 15));
        expectRect(bars[3], Rect(std::floor((W - 1) / 2), (H + 40) / 2, 1, 15));
        // The box keeps a margin of 10 from the right and bottom edges: at 1280 x 720 it starts at
        // (1170, 665) and ends at (1270, 710).
        expectRect(h.withText("30 | 90"), Rect(W - 110, H - 55, 100, 45));
        // The bar: one box per carried weapon, 150 wide at most, in carried order.
        const float each = std::min(150.0f, W / 3);
        // With three weapons W / 3 is still about 267 at 800 pixels, so the cap of 150 applies at
        // all three sizes and the knife's box starts at 300.
        expectRect(h.withText("M4"), Rect(0, 0, each, 30));
        expectRect(h.withText("Sniper"), Rect(each, 0, each, 30));
        expectRect(h.withText("Knife"), Rect(2 * each, 0, each, 30));
        EXPECT_GT(h.withText("M4")->color.a, 0.8f) << "the weapon in hand is highlighted";
        EXPECT_FLOAT_EQ(h.withText("Knife")->color.a, 0.3f);
        EXPECT_TRUE(h.withTexture("scope").empty());

        // The sniper aimed: the scope instead of the crosshair.
        h.input().tap("2");
        // While weapons change, the selection may be null or still be the M4, so the condition
        // checks for null first. It also waits for the sniper's start, so that the flag set below
        // lands on a running weapon.
        ASSERT_TRUE(stepUntil(
            *h.world,
            [&] { return h.selected() && h.selected()->weaponName == "Sniper" && h.selected()->started(); },
            3));
        h.step(2);
        // The flag is set directly, without the aim button, so the checks below concern only what
        // the HUD and the model make of it.
        h.selected()->aimed = true;
        h.step(2);
        EXPECT_TRUE(h.withTexture("crosshair").empty()) << "no crosshair while aiming";
        const auto scope = h.withTexture("scope");
        ASSERT_EQ(scope.size(), 1u);
        // The scope is as tall as the screen and 1.8 times as wide as that height, centred. At
        // 1280 x 720 it starts at 640 - 648 = -8 and is 1296 wide, so it overhangs both sides by
        // 8. At 800 x 600 the overhang is 140.
        expectRect(scope[0], Rect(std::round(W / 2 - 0.9f * H), 0, std::round(1.8f * H), H));
        EXPECT_FALSE(h.selected()->transform()->Find("Model")->gameObject()->activeSelf())
            << "the model is hidden";
    }
}

TEST(WeaponHud, TheAmmunitionBoxReadsMagazineAndReserveGrenadesOrInfinity) {
    struct Case {
        std::string weapon;
        std::function<void(WeaponScript&)> set;
        std::string text;
    };
    // The second number comes from clips, which counts rounds and not magazines: the M4's 90 is
    // three magazines of 30. The launcher shows a single count, and the knife, which uses no
    // ammunition, shows the infinity sign.
    const Case cases[] = {
        {"M4", [](WeaponScript&) {}, "30 | 90"},
        {"M4", [](WeaponScript& w) { w.machineGun.bulletsLeft = 7, w.machineGun.clips = 0; }, "7 | 0"},
        {"Shotgun", [](WeaponScript&) {}, "8 | 32"},
        {"GrenadeLauncher", [](WeaponScript& w) { w.grenadeLauncher.ammoCount = 2; }, "2"},
        {"Knife", [](WeaponScript&) {}, "\u221e"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.weapon + " " + k.text);
        Hud h({k.weapon});
        ASSERT_NE(h.selected(), nullptr);
        // Applied after the weapon has started, because starting fills the magazine. The step that
        // follows lets the HUD draw the new counts.
        k.set(*h.selected());
        h.step();
        EXPECT_EQ(AmmoDisplay::instance.in(*h.world)->ammoText(), k.text);
        // The component's string alone is not enough; the same text must also have been drawn.
        ASSERT_NE(h.withText(k.text), nullptr);
    }
}

TEST(WeaponHud, TheCrosshairGapKicksOnASingleShotOpensWhileFiringAndWalkingAndRests) {
    {
        Hud h({"Pistol"});
        WeaponCrosshair* c = h.crosshair();
        EXPECT_NEAR(c->distance, 40, 0.5f);
        h.input().click({640, 360});
        h.step(2);
        // The rest gap of 40 plus one kick of 60 gives 100.
        EXPECT_NEAR(c->distance, 100, 3) << "one shot: one step of 60 at once";
        h.step(100);
        EXPECT_NEAR(c->distance, 40, 0.5f) << "back at rest";
        // An empty pistol clicks but does not shoot: no kick.
        h.selected()->machineGun.bulletsLeft = 0;
        // The reserve is emptied too, so that no reload can refill the magazine before the click.
        h.selected()->machineGun.clips = 0;
        h.input().click({640, 360});
        h.step(2);
        EXPECT_NEAR(c->distance, 40, 0.5f);
    }
    {
        Hud h({"M4"});
        WeaponCrosshair* c = h.crosshair();
        h.input().mouseDown(0);
        // A hundred steps are 2 s, about 20 rounds at ten a second, so the magazine of 30 still
        // feeds the gun when the gap is measured.
        h.step(100);
        EXPECT_NEAR(c->distance, 120, 1) << "an automatic held";
        h.input().mouseUp(0);
        h.input().setAxis("Vertical", 1);
        h.step(100);
        const float speed = Vec3::Magnitude(h.motor()->movement.velocity);
        // The formula below gives 60 at zero speed, not the rest gap of 40, so it holds only for a
        // character that really moves. At a speed of 5 it expects 70.
        EXPECT_GT(speed, 1);
        EXPECT_NEAR(c->distance, 60 + 2 * speed, 1) << "walking";
    }
}

TEST(WeaponHud, ALauncherShowsItsGrenadeOnlyWhileLoadedAndTheLampFollowsG) {
    Hud h({"GrenadeLauncher", "M4"});
    WeaponScript* launcher = h.selected();
    ASSERT_NE(launcher, nullptr);
    GameObject* grenade = launcher->transform()->Find("LoadedGrenade")->gameObject();
    EXPECT_TRUE(grenade->activeSelf());
    // Only the count changes, with no shot fired, so the model has to follow ammoCount itself.
    launcher->grenadeLauncher.ammoCount = 0;
    h.step(1);
    EXPECT_FALSE(grenade->activeSelf());
    launcher->grenadeLauncher.ammoCount = 3;  // a pick-up
    h.step(1);
    EXPECT_TRUE(grenade->activeSelf());

    h.input().tap("2");
    ASSERT_TRUE(stepUntil(
        *h.world, [&] { return h.selected()->weaponName == "M4" && h.selected()->started(); }, 3));
    Light* lamp = h.selected()->transform()->Find("Lamp")->gameObject()->GetComponent<Light>();
    ASSERT_NE(lamp, nullptr);
    EXPECT_FALSE(lamp->enabled()) << "authored off";
    h.input().tap("g");
    h.step(2);
    EXPECT_TRUE(lamp->enabled());
    // Exactly one sound two steps after the tap shows that the key acts once and not once per
    // frame.
    EXPECT_EQ(h.selected()->GetComponent<AudioSource>()->playingOneShots(), 1);
    h.input().tap("g");
    h.step(2);
    EXPECT_FALSE(lamp->enabled());
}

TEST(WeaponHud, OneHudOnAClientWithThreeRemoteCopies) {
    ClusterOptions o;
    o.clients = 4;
    o.content = [](Content& c) { test::loadShippedContent(c); };
    Cluster cluster(o);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(cluster.connect(i));
    ASSERT_TRUE(cluster.createRoom(0, "Room"));
    for (int i = 1; i < 4; ++i)
        ASSERT_TRUE(cluster.joinRoom(i, "Room"));
    for (int i = 0; i < 4; ++i) {
        World::Scope scope(cluster.world(i));
        // The box is 1 high and centred at -0.5, so its top lies at zero, just under the
        // characters placed at 0.05.
        addBox(cluster.world(i), "Floor", {0, -0.5f, 0}, {200, 1, 200});
        cluster.world(i).createObject("Playing")->tag = "EnableHelper";
        // Each client creates its own character, 3 units from the next. After the steps below,
        // client 0 has its own and the copies of the other three.
        cluster.net(i).Instantiate("playerPrefab", {i * 3.0f, 0.05f, 0}, Quaternion{1, 0, 0, 0});
    }
    cluster.step(40);
    World& w = cluster.world(0);
    int crosshairBars = 0, ammoBoxes = 0;
    const Rect box = AmmoDisplay::ammoBox(1280, 720);
    for (const auto& i : w.system<Gui>().displayList().items()) {
        crosshairBars += i.texture == "crosshair";
        // The ammunition box is recognised by its place and width, so a second one drawn over the
        // first would be counted whatever it reads.
        ammoBoxes += i.rect.x == box.x && i.rect.y == box.y && i.rect.width == box.width;
    }
    EXPECT_EQ(crosshairBars, 4) << "one crosshair";
    EXPECT_EQ(ammoBoxes, 1) << "one ammunition box";
    EXPECT_EQ(w.findObjectsOfType<AmmoDisplay>().size(), 1u) << "the copies carry none";
    EXPECT_EQ(w.findObjectsOfType<WeaponCrosshair>().size(), 1u);
    ASSERT_NE(AmmoDisplay::instance.in(w).get(), nullptr);
    // Finding one display is not enough: it must hang under the local player's root and not under
    // a remote copy.
    EXPECT_EQ(AmmoDisplay::instance.in(w)->transform()->root()->gameObject()->tag, "Player");
}

TEST(WeaponHud, InAVehicleTheBarListsItsWeaponsWithTheOneInUseHighlightedAndNoAmmunitionBox) {
    Hud h({"M4", "Sniper"});
    GameObject* car = h.world->instantiate("Car", {10, 0.5f, 0});
    ASSERT_NE(car, nullptr);
    h.step(5);
    auto* vehicle = car->GetComponent<VehicleBehaviour>();
    AmmoDisplay* hud = AmmoDisplay::instance.in(*h.world).get();
    ASSERT_NE(hud, nullptr);
    vehicle->EnterVehicle();
    // The mode and the vehicle change within the call, before any step. What is drawn follows only
    // with the steps below.
    EXPECT_EQ(hud->mode, AmmoDisplayMode::Vehicle);
    EXPECT_EQ(hud->CurrentVehicle.get(), car);
    h.step(30);
    auto alphaOf = [&](const char* name) {
        const DrawItem* item = h.withText(name);
        // A missing entry gives -1, far from either expected opacity, so it fails the comparison
        // instead of crashing.
        return item ? item->color.a : -1.0f;
    };
    // The ammunition box reads "30 | 90" for the M4 the player holds.
    auto ammoBoxes = [&] { return h.withText("30 | 90") ? 1 : 0; };
    struct Case {
        int weapon;
        float machineGun, cannon;  // opacity of each entry once the fade is over
    };
    // Going from weapon 0 to 1 and back makes each entry fade both up and down.
    for (const Case c : {Case{0, 0.9f, 0.3f}, Case{1, 0.3f, 0.9f}, Case{0, 0.9f, 0.3f}}) {
        vehicle->CurWeapon = c.weapon;
        h.step(30);
        SCOPED_TRACE(testing::Message() << "weapon " << c.weapon);
        expectRect(h.withText("Machine Gun"), AmmoDisplay::barBox(1280, 2, 0));
        expectRect(h.withText("Cannon"), AmmoDisplay::barBox(1280, 2, 1));
        EXPECT_NEAR(alphaOf("Machine Gun"), c.machineGun, 0.01f);
        EXPECT_NEAR(alphaOf("Cannon"), c.cannon, 0.01f);
        EXPECT_EQ(h.withText("M4"), nullptr) << "the player's own weapons are not listed";
        EXPECT_EQ(ammoBoxes(), 0);
    }
    // Out of the vehicle the player's bar and box are back.
    vehicle->ExitVehicle();
    EXPECT_EQ(hud->mode, AmmoDisplayMode::Player);
    EXPECT_EQ(hud->CurrentVehicle.get(), nullptr);
    // The mode is back at once, but the display list still holds the last drawn frame, so the
    // steps must come before the text checks.
    h.step(30);
    EXPECT_NE(h.withText("M4"), nullptr);
    EXPECT_EQ(h.withText("Cannon"), nullptr);
    EXPECT_EQ(ammoBoxes(), 1);
}

}  // namespace
}  // namespace sk::test
