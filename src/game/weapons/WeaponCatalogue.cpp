// Reading the weapon catalogue and keeping each world's loadout.
#include "game/weapons/WeaponCatalogue.h"

#include "platform/core/Content.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk {

// Turns the catalogue table into checked Weapon records and decides which of them a world's
// characters carry. Nothing read from the table is cached: find and an unset loadout each load it
// again, so one bad entry fails them all. Only a chosen loadout is stored, separately for each
// world, and it then takes precedence over the table.
Result<std::vector<Weapon>> WeaponCatalogue::load(const Content& content) {
    Fields::Context context;
    std::optional<Fields> table = content.table(kTable, context);
    if (!table) return fail(str("the weapon catalogue \"", kTable, "\" is missing"));
    if (!table->isList("weapons")) return fail(str(kTable, ": expected {\"weapons\": [...]}"));
    // The first fault the reader found, if any.
    auto fault = [&]() -> Status {
        if (context.errors.empty()) return {};
        return fail(context.errors.front());
    };
    std::vector<Weapon> out;
    for (size_t i = 0; i < table->arraySize("weapons"); ++i) {
        Fields e = table->element("weapons", i);
        // The reader collects its errors in the context, so it is asked after each stage and the
        // first error ends the load.
        if (Status s = fault(); !s) return fail(s.error());
        Weapon w;
        for (const char* required : {"Name", "Prefab"})
            if (!e.has(required)) return fail(str(e.where(), ".", required, ": missing"));
        e.get("Name", w.Name);
        e.get("Prefab", w.Prefab);
        e.get("Icon", w.Icon);
        e.get("LevelRequired", w.LevelRequired);
        e.get("AddOnStart", w.AddOnStart);
        e.get("OffsetFromCamera", w.OffsetFromCamera);
        if (Status s = fault(); !s) return fail(s.error());
        if (!content.hasTemplate(w.Prefab))
            return fail(str(e.where(), ".Prefab: no template \"", w.Prefab, "\""));
        // find returns the first match, so a second entry with the same name could never be
        // reached.
        for (const Weapon& other : out)
            if (other.Name == w.Name) return fail(str(e.where(), ".Name: \"", w.Name, "\" is listed twice"));
        out.push_back(std::move(w));
    }
    return out;
}

Result<Weapon> WeaponCatalogue::find(const Content& content, const std::string& name) {
    auto all = load(content);
    if (!all) return fail(all.error());
    for (const Weapon& w : *all)
        if (w.Name == name) return w;
    return fail(str("no weapon \"", name, "\" in the catalogue"));
}

// At level 5, marked entries requiring 1, 8, 3 and 2 yield the first, third and fourth; a further
// match is dropped because three fill the loadout.
std::vector<Weapon> WeaponCatalogue::startLoadout(const std::vector<Weapon>& all, int level) {
    std::vector<Weapon> out;
    for (const Weapon& w : all)
        if (w.AddOnStart && level >= w.LevelRequired && out.size() < kLoadoutCapacity) out.push_back(w);
    return out;
}

std::vector<Weapon> WeaponCatalogue::loadout(World& world) {
    const WeaponLoadoutChoice& c = chosen_.in(world);
    // The flag is tested, not the list, so a loadout deliberately set to empty stays empty.
    if (c.set) return c.weapons;
    std::vector<Weapon> out;
    auto all = load(world.content());
    if (!all) {
        world.log().error(str("WeaponCatalogue: ", all.error()));
        return out;
    }
    for (const Weapon& w : *all)
        if (w.AddOnStart) out.push_back(w);
    return out;
}

// Every name is resolved before anything is stored, so a failure midway keeps the previous
// loadout. Order and repeated names are kept as given.
Status WeaponCatalogue::setLoadout(World& world, const std::vector<std::string>& names) {
    std::vector<Weapon> weapons;
    for (const std::string& n : names) {
        auto w = find(world.content(), n);
        if (!w) return fail(w.error());
        weapons.push_back(*w);
    }
    setLoadoutRecords(world, std::move(weapons));
    return {};
}

void WeaponCatalogue::setLoadoutRecords(World& world, std::vector<Weapon> weapons) {
    WeaponLoadoutChoice& c = chosen_.in(world);
    c.set = true;
    c.weapons = std::move(weapons);
}

}  // namespace sk
