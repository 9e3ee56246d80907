// The loadout screen's slots: lock, icon and selection of one catalogue weapon, and its click.
#include "game/weapons/WeaponSlot.h"

#include <algorithm>

#include "game/accounts/AccountUtility.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/GameResources.h"
#include "game/lobby/ConnectMenu.h"
#include "game/ui/Feedback.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Image.h"
#include "platform/gui/Text.h"

namespace sk {

std::string WeaponSlot::requirementText(int level) {
    return str("Requirement:\nRank ", level);
}

void WeaponSlot::Deserialize(Fields& f) {
    f.get("selected", selected);
    f.get("unselected", unselected);
    f.get("locked", locked);
    f.getComponentRef("Ico", Ico);
    f.getRef("Lock", Lock);
    f.getComponentRef("Label", Label);
    f.get("WeaponId", WeaponId);
}

std::vector<Weapon> WeaponSlot::currentLoadout(World& world) {
    if (ConnectMenu* menu = ConnectMenu::instance.in(world).get()) return menu->Loadout;
    return WeaponCatalogue::loadout(world);
}

void WeaponSlot::setLoadout(World& world, std::vector<Weapon> weapons) {
    // Through the connection manager the choice is also stored for the next start.
    if (ConnectMenu* menu = ConnectMenu::instance.in(world).get())
        menu->SetLoadout(std::move(weapons));
    else
        WeaponCatalogue::setLoadoutRecords(world, std::move(weapons));
}

void WeaponSlot::Start() {
    auto all = WeaponCatalogue::load(world().content());
    if (!all) log().error("WeaponSlot: " + all.error());
    // An id outside the catalogue (a negative one too) has no weapon: the slot is not shown.
    if (!all || WeaponId < 0 || static_cast<size_t>(WeaponId) >= all->size()) {
        gameObject()->SetActive(false);
        return;
    }
    weapon = (*all)[static_cast<size_t>(WeaponId)];
    hasWeapon_ = true;
    // The catalogue is the one source of the requirement; a level authored on the slot gives way to it.
    if (auto* req = GetComponent<LevelRequirement>()) {
        if (req->Level != weapon.LevelRequired)
            log().warning(str("WeaponSlot: \"", weapon.Name, "\" asks for rank ", weapon.LevelRequired,
                              " in the catalogue; the slot's ", req->Level, " is replaced"));
        req->Level = weapon.LevelRequired;
    } else {
        gameObject()->AddComponent<LevelRequirement>()->Level = weapon.LevelRequired;
    }
    if (Image* ico = Ico.get()) ico->sprite = weapon.Icon;
    if (Text* label = Label.get()) label->text = weapon.Name;
    refresh();
}

void WeaponSlot::refresh() {
    weapon.IsUnlocked = AccountUtility::IsEnoughLevel(Authentication::MyAccount.in(world()), requiredLevel());
    auto holds = [&](const std::vector<Weapon>& list) {
        return std::any_of(list.begin(), list.end(), [&](const Weapon& w) { return w.Name == weapon.Name; });
    };
    // Read in place every frame: the lobby always has its connection manager.
    if (ConnectMenu* menu = ConnectMenu::instance.in(world()).get())
        IsSelected = holds(menu->Loadout);
    else
        IsSelected = holds(WeaponCatalogue::loadout(world()));
    if (GameObject* badge = Lock.get(); badge && badge->activeSelf() == weapon.IsUnlocked)
        badge->SetActive(!weapon.IsUnlocked);
    if (auto* image = GetComponent<Image>())
        image->sprite = !weapon.IsUnlocked ? locked : IsSelected ? selected : unselected;
}

void WeaponSlot::Update() {
    // The level (a login) and the loadout (another slot, a restore) may change while the screen shows.
    if (hasWeapon_) refresh();
}

void WeaponSlot::OnPointerClick() {
    if (!hasWeapon_) return;
    refresh();
    std::vector<Weapon> loadout = currentLoadout(world());
    auto here =
        std::find_if(loadout.begin(), loadout.end(), [&](const Weapon& w) { return w.Name == weapon.Name; });
    if (here == loadout.end() && loadout.size() >= kLoadoutCapacity) {
        Feedback::ShowPopup(world(), kLoadoutFull, kLoadoutFullSeconds);
        return;
    }
    if (here != loadout.end()) {
        // Taken out even when locked: a weapon the player may no longer carry must not stick.
        loadout.erase(here);
    } else if (weapon.IsUnlocked) {
        loadout.push_back(weapon);
    } else {
        Feedback::ShowPopup(world(), requirementText(requiredLevel()), kRequirementSeconds);
        return;
    }
    setLoadout(world(), std::move(loadout));
    refresh();
}

}  // namespace sk
