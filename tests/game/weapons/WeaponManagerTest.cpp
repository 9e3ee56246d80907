// Carried weapons: building from the loadout, switching by each input, the holster time.
#include "support/game/WeaponFixture.h"

namespace sk::test {
namespace {

// Holds an armed world whose manager has already built the given loadout. Tests drive it through
// scripted input and compare names through shown and selected.
struct Inventory {
    ArmedWorld a;
    WeaponManager* manager = nullptr;

    explicit Inventory(const std::vector<std::string>& loadout) {
        // The loadout must be in place before the manager is added and stepped, since the manager
        // builds from it. The check is a non-fatal one because a fatal assertion cannot be used in
        // a constructor.
        EXPECT_TRUE(WeaponCatalogue::setLoadout(*a.world, loadout).ok());
        // A placeholder that the build step replaces.
        a.world->createObject("Placeholder", a.holder->transform());
        manager = a.holder->AddComponent<WeaponManager>();
        a.step();
    }
    // Joins the names of all active weapons with a plus sign. Comparing the result with one name
    // therefore also proves that no second weapon is visible: a failed switch would read
    // "M4+Knife".
    std::string shown() const {
        std::string out;
        for (auto& w : manager->allWeapons)
            if (w->gameObject()->activeSelf()) out += (out.empty() ? "" : "+") + w->weaponName;
        return out;
    }
    std::string selected() const {
        return manager->SelectedWeapon.get() ? manager->SelectedWeapon->weaponName : "";
    }
};

// Number keys count from 1 and indices from 0, so key 3 draws the knife at index 2.
const std::vector<std::string> kThree{"M4", "Shotgun", "Knife"};

TEST(WeaponInventory, BuildsTheLoadoutInOrderAndDrawsTheFirst) {
    Inventory inv(kThree);
    ASSERT_TRUE(inv.manager->Initialized);
    ASSERT_EQ(inv.manager->allWeapons.size(), 3u);
    EXPECT_EQ(inv.manager->availableWeapons.size(), 3u);
    EXPECT_EQ(inv.manager->allWeapons[1]->weaponName, "Shotgun");
    EXPECT_EQ(inv.shown(), "M4");
    EXPECT_EQ(inv.a.world->find("Weapons/Placeholder"), nullptr);
    // The first weapon is already visible after the building step. One more step is taken before
    // its selection and its permission to fire are checked.
    inv.a.step();
    EXPECT_EQ(inv.selected(), "M4");
    EXPECT_TRUE(inv.manager->allWeapons[0]->canFire);
}

TEST(WeaponInventory, WeaponsAreHeldInTheViewsFrameWhicheverWayTheCharacterFaces) {
    ArmedWorld a;
    // Armed while facing along +x and looking a little down.
    a.player->transform()->setRotation(Quat::Euler({0, 90, 0}));
    // The turn is on the player and the tilt on the view below it, so a weapon placed along world
    // axes, or along the player's alone, would miss the checks below.
    a.view->transform()->localRotation = Quat::Euler({10, 0, 0});
    ASSERT_TRUE(WeaponCatalogue::setLoadout(*a.world, kThree).ok());
    auto* manager = a.holder->AddComponent<WeaponManager>();
    a.step();
    ASSERT_EQ(manager->allWeapons.size(), 3u);
    const auto catalogue = WeaponCatalogue::loadout(*a.world);
    for (size_t i = 0; i < catalogue.size(); ++i) {
        Transform* t = manager->allWeapons[i]->transform();
        SCOPED_TRACE(catalogue[i].Name);
        EXPECT_LT(glm::length(t->localPosition - catalogue[i].OffsetFromCamera), 1e-5f);
        // Its barrel points where the view looks.
        EXPECT_GT(Vec3::Dot(t->forward(), a.view->transform()->forward()), 0.9999f);
    }
}

TEST(WeaponInventory, EmptyLoadoutStaysInert) {
    // An empty list is accepted as a loadout and is not replaced by the default, so there is
    // nothing to build.
    Inventory inv({});
    EXPECT_FALSE(inv.manager->Initialized);
    EXPECT_TRUE(inv.manager->allWeapons.empty());
}

TEST(WeaponInventory, UnknownLoadoutNameIsRefused) {
    ArmedWorld a;
    // One unknown name refuses the whole list, although the M4 in it is valid, and the loadout in
    // force stays as it was.
    Status s = WeaponCatalogue::setLoadout(*a.world, {"M4", "Ray gun"});
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("Ray gun"), std::string::npos);
    EXPECT_EQ(WeaponCatalogue::loadout(*a.world).size(), 4u)
        << "the default loadout: one weapon of each gun type";
}

TEST(WeaponInventory, EveryCatalogueWeaponBuilds) {
    ArmedWorld a;
    auto all = WeaponCatalogue::load(*shippedContent());
    ASSERT_TRUE(all.ok()) << all.error();
    EXPECT_GE(all->size(), 7u);
    for (const Weapon& w : *all) {
        SCOPED_TRACE(w.Name);
        GameObject* o = a.world->instantiate(w.Prefab);
        ASSERT_NE(o, nullptr);
        auto* script = o->GetComponent<WeaponScript>();
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->weaponName, w.Name);
    }
    // Checked once after the loop, so an error logged while building any of the prefabs fails the
    // test.
    EXPECT_FALSE(a.world->log().contains("error"));
}

TEST(WeaponInventory, NumberKeyWaitsForTheHolster) {
    Inventory inv(kThree);
    inv.a.input().tap("3");
    inv.a.step();
    // The index moves to the new weapon at the key press, while the old one stays visible and
    // unable to fire until the holster time is over.
    EXPECT_EQ(inv.manager->index, 2);
    EXPECT_FALSE(inv.manager->canSwitch);
    EXPECT_EQ(inv.shown(), "M4");
    EXPECT_FALSE(inv.manager->allWeapons[0]->canFire) << "holstering";
    inv.a.input().tap("2");
    inv.a.step(10);
    // The key is dropped and not queued: once the holster ends, the knife appears and not the
    // shotgun.
    EXPECT_EQ(inv.manager->index, 2) << "number keys wait while holstering";
    inv.a.step(15);
    EXPECT_EQ(inv.shown(), "Knife");
    EXPECT_EQ(inv.selected(), "Knife");
    EXPECT_TRUE(inv.manager->canSwitch);
    inv.a.input().tap("3");
    inv.a.step();
    EXPECT_TRUE(inv.manager->canSwitch) << "the weapon already selected";
}

TEST(WeaponInventory, NextAndPreviousWrapAround) {
    struct Case {
        const char* name;
        std::function<void(ScriptedInput&)> input;
        int from;
        int to;
    };
    // With three weapons, one past index 2 is 0 and one before index 0 is 2. M and N do the same
    // as the wheel, forward and back.
    const Case cases[] = {
        {"wheel forward from the last", [](ScriptedInput& i) { i.scroll(1); }, 2, 0},
        {"wheel back from the first", [](ScriptedInput& i) { i.scroll(-1); }, 0, 2},
        {"key M", [](ScriptedInput& i) { i.tap("m"); }, 0, 1},
        {"key N", [](ScriptedInput& i) { i.tap("n"); }, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inventory inv(kThree);
        if (c.from != 0) {
            inv.a.input().tap(std::to_string(c.from + 1));
            inv.a.step(30);
        }
        ASSERT_EQ(inv.manager->index, c.from);
        c.input(inv.a.input());
        // Thirty steps are 0.6 s, enough for the holster to finish and the new weapon to appear.
        inv.a.step(30);
        EXPECT_EQ(inv.manager->index, c.to);
        EXPECT_EQ(inv.shown(), inv.manager->allWeapons[static_cast<size_t>(c.to)]->weaponName);
    }
}

TEST(WeaponInventory, TwoQuickScrollsOverlapAndTheLastWins) {
    Inventory inv(kThree);
    inv.a.input().scroll(1);
    inv.a.step(5);
    // Unlike a number key, the wheel is obeyed during a holster: the index goes from 0 to 1 and,
    // five steps later, to 2.
    inv.a.input().scroll(1);
    inv.a.step(5);
    EXPECT_EQ(inv.manager->index, 2);
    inv.a.step(40);
    // Both switches have run out by now. A single name shows that the shotgun passed over on the
    // way was not left active.
    EXPECT_EQ(inv.shown(), "Knife");
    EXPECT_EQ(inv.selected(), "Knife");
}

// With a single weapon the next index wraps back to 0, so the pistol must stay in hand.
TEST(WeaponInventory, OneWeaponNeverSwitches) {
    Inventory inv({"Pistol"});
    inv.a.input().scroll(1);
    inv.a.step(30);
    EXPECT_EQ(inv.manager->index, 0);
    EXPECT_EQ(inv.shown(), "Pistol");
}

// Emptying the shipped M4 and switching away while its automatic reload is still to start, or has
// just started, must not leave it unable to fire when it is drawn again.
TEST(WeaponInventory, SwitchingAwayFromAnEmptyGunLeavesItUsable) {
    for (const float after : {0.1f, 0.5f, 0.7f, 0.95f, 1.2f}) {
        SCOPED_TRACE(testing::Message() << "switched away " << after << " s after the last round");
        Inventory inv({"M4", "Knife"});
        WeaponScript* gun = inv.manager->allWeapons[0].get();
        ASSERT_EQ(gun->weaponName, "M4");
        inv.a.step();
        gun->machineGun.bulletsLeft = 1;
        // Read before the shot, so that both checks below compare with the untouched reserve.
        const int reserve = gun->machineGun.clips;
        inv.a.input().mouseDown(0);
        ASSERT_TRUE(stepUntil(
            *inv.a.world, [&] { return gun->machineGun.bulletsLeft == 0; }, 1));
        inv.a.input().mouseUp(0);
        // Turns the delay into steps of 0.02 s; 0.5 s is about 25 steps.
        inv.a.step(static_cast<int>(after / 0.02f));
        inv.a.input().tap("2");
        inv.a.step(60);
        ASSERT_EQ(inv.shown(), "Knife");
        EXPECT_FALSE(gun->isReload) << "the hidden weapon keeps no reload flag";
        EXPECT_FALSE(gun->noBullets);
        EXPECT_EQ(gun->machineGun.clips, reserve) << "a cut-off reload moves nothing";

        inv.a.input().tap("1");
        inv.a.step(30);
        ASSERT_EQ(inv.shown(), "M4");
        // Drawn empty, it reloads as it would have; then it fires.
        ASSERT_TRUE(stepUntil(
            *inv.a.world, [&] { return gun->machineGun.bulletsLeft == gun->machineGun.bulletsPerClip; }, 4));
        EXPECT_FALSE(gun->isReload);
        // The magazine was empty, so a full one leaves the reserve: 90 - 30 = 60. Less would mean
        // that the cut-off reload had been paid for as well.
        EXPECT_EQ(gun->machineGun.clips, reserve - gun->machineGun.bulletsPerClip);
        const int shots = gun->shotsFired;
        inv.a.input().mouseDown(0);
        inv.a.step(20);
        EXPECT_GT(gun->shotsFired, shots);
    }
}

TEST(WeaponInventory, AnotherPlayersCopyBuildsNothing) {
    ArmedWorld a;
    // The tag is set before the manager is added, so the manager sees a remote character from its
    // first step. The default loadout is not empty, so it is the tag that keeps anything from
    // being built.
    a.player->tag = "Remote";
    auto* manager = a.holder->AddComponent<WeaponManager>();
    a.step(3);
    EXPECT_FALSE(manager->Initialized);
    EXPECT_EQ(a.countOf("M4"), 0u);
}

}  // namespace
}  // namespace sk::test
