// WeaponSlot: one weapon of the catalogue on the lobby's loadout screen. It shows the weapon's icon,
// a lock badge while the player's level is below the weapon's requirement, and whether the weapon is
// in the loadout; a click adds it at the end of the loadout or takes it out (a locked weapon can still
// be taken out). The loadout holds at most kLoadoutCapacity weapons.
#pragma once

#include <string>
#include <vector>

#include "game/weapons/Weapon.h"
#include "game/weapons/WeaponCatalogue.h"
#include "platform/core/Component.h"
#include "platform/gui/PointerHandler.h"

namespace sk {

class Image;
class Text;
class World;

class WeaponSlot : public Component, public PointerHandler {
public:
    SK_COMPONENT(WeaponSlot)

    static constexpr size_t kLoadoutCapacity = WeaponCatalogue::kLoadoutCapacity;
    static constexpr const char* kLoadoutFull = "You can't equip more than 3 weapons at the same time!";
    static constexpr float kLoadoutFullSeconds = 4;
    static constexpr float kRequirementSeconds = 1;
    // "Requirement:\nRank " and the level.
    static std::string requirementText(int level);

    // Template data: "selected", "unselected", "locked" (sprite names), "Ico" (image), "Lock" (object),
    // "WeaponId" (position in the catalogue; past its end or below 0 the slot hides), "Label" (text for
    // the weapon's name, optional).
    std::string selected, unselected, locked;
    Ref<Image> Ico;
    Ref<Text> Label;
    Ref<GameObject> Lock;
    int WeaponId = 0;

    // Run time.
    bool IsSelected = false;
    Weapon weapon;

    void Deserialize(Fields& f) override;
    void Start() override;
    void Update() override;
    void OnPointerClick() override;

    // The level the weapon asks for: the catalogue's, which the slot's LevelRequirement is set to.
    int requiredLevel() const { return weapon.LevelRequired; }
    bool hasWeapon() const { return hasWeapon_; }

    // The loadout the slots change: the connection manager's, else the world's own.
    static std::vector<Weapon> currentLoadout(World& world);
    static void setLoadout(World& world, std::vector<Weapon> weapons);

private:
    void refresh();
    bool hasWeapon_ = false;
};

}  // namespace sk
