// WeaponCatalogue: the game's weapons as data (content/weapons/catalogue.json) and the loadout that new
// characters of a world build their weapons from.
#pragma once

#include <string>
#include <vector>

#include "game/weapons/Weapon.h"
#include "platform/core/Result.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class Content;

// A world's chosen loadout (unset: the catalogue's default).
struct WeaponLoadoutChoice {
    bool set = false;
    std::vector<Weapon> weapons;
};

class WeaponCatalogue {
public:
    static constexpr const char* kTable = "weapons/catalogue";
    // The most weapons a loadout holds (the loadout screen refuses a fourth).
    static constexpr size_t kLoadoutCapacity = 3;

    // Every weapon of the table, in order; an error names the entry and field at fault. Each prefab
    // must be a template of the content.
    static Result<std::vector<Weapon>> load(const Content& content);
    // The catalogue entry of that name, or an error.
    static Result<Weapon> find(const Content& content, const std::string& name);

    // What a player of `level` starts with when no loadout is stored: the entries marked AddOnStart that
    // his level allows, in catalogue order, at most kLoadoutCapacity of them.
    static std::vector<Weapon> startLoadout(const std::vector<Weapon>& all, int level);
    // The loadout of the current world: what was set, else the catalogue's AddOnStart entries.
    static std::vector<Weapon> loadout(World& world);
    // Sets the world's loadout from catalogue names; an unknown name changes nothing.
    static Status setLoadout(World& world, const std::vector<std::string>& names);
    static void setLoadoutRecords(World& world, std::vector<Weapon> weapons);

private:
    static inline WorldStatic<WeaponLoadoutChoice> chosen_;
};

}  // namespace sk
