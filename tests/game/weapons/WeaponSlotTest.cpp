// The lobby's loadout screen on the shipped scenes and catalogue: what a click on a slot does to the
// loadout and which message it shows (by level, requirement, whether the weapon is carried and how
// full the loadout is), the order of the picks, slots without a weapon, the lock badges, the one
// source of each requirement and the start loadout a new player gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "game/GameComponents.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/GameResources.h"
#include "game/accounts/StoredKeys.h"
#include "game/lobby/ConnectMenu.h"
#include "game/lobby/SceneNames.h"
#include "game/ui/Feedback.h"
#include "game/weapons/WeaponCatalogue.h"
#include "game/weapons/WeaponSlot.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Image.h"
#include "platform/store/PlayerPrefs.h"
#include "support/game/ShippedContent.h"
#include "support/gui/GuiDriver.h"

namespace sk {
namespace {

using test::shippedContent;

// The shipped catalogue's order, which the slots' ids follow.
const std::vector<std::string> kCatalogue = {"M4",   "MP5", "Sniper", "Pistol", "Shotgun", "GrenadeLauncher",
                                             "Knife"};

int idOf(const std::string& name) {
    for (size_t i = 0; i < kCatalogue.size(); ++i)
        if (kCatalogue[i] == name) return static_cast<int>(i);
    ADD_FAILURE() << "no weapon " << name;
    return -1;
}

// A client in the lobby with the loadout screen open.
struct Lobby {
    World world{World::Options{.name = "lobby", .content = shippedContent()}};
    World::Scope scope{world};
    test::GuiDriver gui{world};
    explicit Lobby(int level = 1) {
        world.log().setEchoLevel(LogLevel::Off);
        world.scenes().loadScene(SceneNames::Login);
        gui.step();
        world.scenes().loadScene(SceneNames::Main);
        gui.step();
        // Connected, the lobby shows its screens instead of the region choice.
        if (GameObject* regions = world.find("LobbyCanvas/RegionDialog")) regions->SetActive(false);
        Authentication::MyAccount.in(world).level = level;
        GameObject* screen = world.find("LobbyCanvas")->transform()->Find("Loadout")->gameObject();
        EXPECT_NE(screen, nullptr);
        if (screen) screen->SetActive(true);
        gui.step(2);
    }
    ConnectMenu& menu() { return *ConnectMenu::instance.in(world).get(); }
    WeaponSlot& slot(const std::string& weapon) {
        return *world.find(str("LobbyCanvas/Loadout/Slot", idOf(weapon)))->GetComponent<WeaponSlot>();
    }
    void setLoadout(const std::vector<std::string>& names) {
        auto all = WeaponCatalogue::load(world.content());
        std::vector<Weapon> list;
        for (const std::string& n : names)
            list.push_back((*all)[static_cast<size_t>(idOf(n))]);
        menu().SetLoadout(list);
        Feedback::ClosePopup(world);
        gui.step();
    }
    void click(const std::string& weapon) {
        gui.clickAt(slot(weapon).GetComponent<Image>()->screenRect().center());
    }
    std::vector<std::string> loadout() {
        std::vector<std::string> out;
        for (const Weapon& w : menu().Loadout)
            out.push_back(w.Name);
        return out;
    }
    // The open popup's message ("" when none) and its seconds.
    std::string popup() {
        Feedback* f = Feedback::instance.in(world).get();
        return f && f->isOpen() ? f->message() : "";
    }
    float popupSeconds() { return Feedback::instance.in(world)->hideAt; }
};

TEST(LoadoutSlots, AClickAddsOrRemovesByLevelRequirementAndRoom) {
    struct Case {
        int level;
        std::vector<std::string> before;
        std::string clicked;  // its requirement is the catalogue's
        std::vector<std::string> after;
        std::string message;
        float seconds;
    };
    const std::string full = WeaponSlot::kLoadoutFull;
    const Case cases[] = {
        {1, {"M4"}, "Knife", {"M4", "Knife"}, "", 0},              // rank 0 weapon, room left
        {1, {"M4", "Knife"}, "M4", {"Knife"}, "", 0},              // carried: taken out
        {4, {"M4"}, "Sniper", {"M4"}, "Requirement:\nRank 5", 1},  // one rank short
        {5, {"M4"}, "Sniper", {"M4", "Sniper"}, "", 0},            // exactly the rank
        {2, {"Sniper", "M4"}, "Sniper", {"M4"}, "", 0},            // locked, but can be taken out
        {10, {"M4", "Knife", "Pistol"}, "Sniper", {"M4", "Knife", "Pistol"}, full, 4},  // no room
        {10, {"M4", "Knife", "Pistol"}, "Knife", {"M4", "Pistol"}, "", 0},              // full, but carried
        {1, {"M4", "Knife", "Pistol"}, "GrenadeLauncher", {"M4", "Knife", "Pistol"}, full, 4},  // full first
        {8, {}, "GrenadeLauncher", {"GrenadeLauncher"}, "", 0},
        {50, {"M4", "MP5", "Sniper", "Pistol"}, "Knife", {"M4", "MP5", "Sniper", "Pistol"}, full, 4},  // over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", click " << c.clicked << " with "
                                        << testing::PrintToString(c.before));
        Lobby lobby(c.level);
        lobby.setLoadout(c.before);
        lobby.click(c.clicked);
        EXPECT_EQ(lobby.loadout(), c.after);
        EXPECT_EQ(lobby.popup(), c.message);
        if (!c.message.empty()) {
            EXPECT_FLOAT_EQ(lobby.popupSeconds(), c.seconds);
        }
        // What new characters carry, and the slot's state, follow the loadout.
        std::vector<std::string> carried;
        for (const Weapon& w : WeaponCatalogue::loadout(lobby.world))
            carried.push_back(w.Name);
        EXPECT_EQ(carried, c.after);
        lobby.gui.step();
        const bool in = std::find(c.after.begin(), c.after.end(), c.clicked) != c.after.end();
        EXPECT_EQ(lobby.slot(c.clicked).IsSelected, in);
    }
}

TEST(LoadoutSlots, TheOrderOfThePicksIsTheLoadoutsOrderAndIsStored) {
    Lobby lobby(10);
    lobby.setLoadout({});
    for (const char* w : {"M4", "Shotgun", "MP5"})
        lobby.click(w);
    EXPECT_EQ(lobby.loadout(), (std::vector<std::string>{"M4", "Shotgun", "MP5"}));
    lobby.click("Shotgun");
    EXPECT_EQ(lobby.loadout(), (std::vector<std::string>{"M4", "MP5"}));
    PlayerPrefs& prefs = lobby.world.system<PlayerPrefs>();
    EXPECT_EQ(prefs.getInt(StoredKeys::LoadoutSlot(0)), idOf("M4"));
    EXPECT_EQ(prefs.getInt(StoredKeys::LoadoutSlot(1)), idOf("MP5"));
    EXPECT_EQ(prefs.getInt(StoredKeys::LoadoutSlot(2)), -1);
}

TEST(LoadoutSlots, TheShippedSlotsShowIconNameLockAndStateByLevel) {
    Lobby lobby(3);
    lobby.setLoadout({"M4"});
    lobby.gui.step();
    for (const std::string& name : kCatalogue) {
        SCOPED_TRACE(name);
        WeaponSlot& s = lobby.slot(name);
        ASSERT_TRUE(s.hasWeapon());
        EXPECT_TRUE(s.gameObject()->activeInHierarchy());
        EXPECT_EQ(s.weapon.Name, name);
        EXPECT_EQ(
            s.Ico->sprite, "icon_" + [&] {
                std::string lower;
                for (char ch : name)
                    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                return lower;
            }());
        const bool locked = s.requiredLevel() > 3;
        EXPECT_EQ(s.weapon.IsUnlocked, !locked);
        EXPECT_EQ(s.Lock->activeSelf(), locked);
        const std::string want = locked ? s.locked : name == "M4" ? s.selected : s.unselected;
        EXPECT_EQ(s.GetComponent<Image>()->sprite, want);
        // One source: the slot's requirement is the catalogue's.
        EXPECT_EQ(s.GetComponent<LevelRequirement>()->Level, s.weapon.LevelRequired);
        EXPECT_TRUE(lobby.gui.find(name)) << "the name under the icon";
    }
    // A sign-in at a higher rank unlocks them while the screen shows.
    Authentication::MyAccount.in(lobby.world).level = 8;
    lobby.gui.step();
    EXPECT_TRUE(lobby.slot("GrenadeLauncher").weapon.IsUnlocked);
    EXPECT_FALSE(lobby.slot("GrenadeLauncher").Lock->activeSelf());
}

TEST(LoadoutSlots, ASlotWithoutACatalogueWeaponIsHiddenAndIgnoresClicks) {
    for (int id : {-1, -100, 7, 99}) {
        SCOPED_TRACE(id);
        Lobby lobby(50);
        lobby.setLoadout({"M4"});
        GameObject* o = lobby.world.createObject("Extra");
        o->transform()->SetParent(lobby.world.find("LobbyCanvas/Loadout")->transform(), false);
        o->AddComponent<Image>()->rect = {600, 400, 100, 100};
        auto* s = o->AddComponent<WeaponSlot>();
        s->WeaponId = id;
        lobby.gui.step();
        EXPECT_FALSE(o->activeSelf());
        EXPECT_FALSE(s->hasWeapon());
        s->OnPointerClick();
        EXPECT_EQ(lobby.loadout(), std::vector<std::string>{"M4"});
    }
}

TEST(LoadoutSlots, AnAuthoredSlotLevelGivesWayToTheCatalogues) {
    Lobby lobby(1);
    GameObject* o = lobby.world.createObject("Authored");
    o->transform()->SetParent(lobby.world.find("LobbyCanvas/Loadout")->transform(), false);
    o->AddComponent<Image>();
    o->AddComponent<LevelRequirement>()->Level = 9;
    auto* s = o->AddComponent<WeaponSlot>();
    s->WeaponId = idOf("Knife");
    lobby.gui.step();
    EXPECT_EQ(o->GetComponent<LevelRequirement>()->Level, 0);
    EXPECT_TRUE(s->weapon.IsUnlocked);
    EXPECT_TRUE(lobby.world.log().contains("Knife"));
}

TEST(StartLoadout, ANewPlayerStartsWithStartWeaponsHisLevelAllowsAndNoMoreThanALoadoutHolds) {
    auto all = WeaponCatalogue::load(*shippedContent());
    ASSERT_TRUE(all.ok()) << all.error();
    struct Case {
        int level;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {1, {"M4", "Knife"}},
        {3, {"M4", "Shotgun", "Knife"}},
        {8, {"M4", "Shotgun", "GrenadeLauncher"}},  // four start weapons, room for three
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const Weapon& w : WeaponCatalogue::startLoadout(*all, c.level)) {
            got.push_back(w.Name);
            EXPECT_GE(c.level, w.LevelRequired) << w.Name;
        }
        EXPECT_EQ(got, c.want) << "level " << c.level;
        EXPECT_LE(got.size(), WeaponSlot::kLoadoutCapacity);
    }
    // The first start of a level-1 guest, through the lobby.
    Lobby guest(1);
    EXPECT_EQ(guest.loadout(), (std::vector<std::string>{"M4", "Knife"}));
}

}  // namespace
}  // namespace sk
