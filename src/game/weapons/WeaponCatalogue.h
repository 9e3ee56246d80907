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

    // Every weapon of the table, in order; an error names the entry and field at fault. Each prefab
    // must be a template of the content.
    static Result<std::vector<Weapon>> load(const Content& content);
    // The catalogue entry of that name, or an error.
    static Result<Weapon> find(const Content& content, const std::string& name);

    // The loadout of the current world: what was set, else the catalogue's AddOnStart entries.
    static std::vector<Weapon> loadout(World& world);
    // Sets the world's loadout from catalogue names; an unknown name changes nothing.
    static Status setLoadout(World& world, const std::vector<std::string>& names);
    static void setLoadoutRecords(World& world, std::vector<Weapon> weapons);

private:
    static inline WorldStatic<WeaponLoadoutChoice> chosen_;
};

}  // namespace sk
