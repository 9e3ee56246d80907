// Reading the weapon catalogue and keeping each world's loadout.
#include "game/weapons/WeaponCatalogue.h"

#include <nlohmann/json.hpp>

#include "platform/core/Content.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk {

namespace {

Result<Vector3> readVector(const nlohmann::json& v, const std::string& where) {
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
        return fail(str(where, ": expected three numbers"));
    return Vector3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
}

}  // namespace

Result<std::vector<Weapon>> WeaponCatalogue::load(const Content& content) {
    const nlohmann::json* table = content.data(kTable);
    if (!table) return fail(str("the weapon catalogue \"", kTable, "\" is missing"));
    if (!table->is_object() || !table->contains("weapons") || !(*table)["weapons"].is_array())
        return fail(str(kTable, ": expected {\"weapons\": [...]}"));
    std::vector<Weapon> out;
    const auto& list = (*table)["weapons"];
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& e = list[i];
        const std::string where = str(kTable, ".weapons[", i, "]");
        if (!e.is_object()) return fail(where + ": expected an object");
        Weapon w;
        auto text = [&](const char* key, std::string& out, bool required) -> Status {
            if (!e.contains(key))
                return required ? Status(fail(str(where, ".", key, ": missing"))) : Status{};
            if (!e[key].is_string()) return fail(str(where, ".", key, ": expected a string"));
            out = e[key].get<std::string>();
            return {};
        };
        if (Status s = text("Name", w.Name, true); !s) return fail(s.error());
        if (Status s = text("Prefab", w.Prefab, true); !s) return fail(s.error());
        if (Status s = text("Icon", w.Icon, false); !s) return fail(s.error());
        if (e.contains("LevelRequired")) {
            if (!e["LevelRequired"].is_number_integer())
                return fail(where + ".LevelRequired: expected a whole number");
            w.LevelRequired = e["LevelRequired"].get<int>();
        }
        if (e.contains("AddOnStart")) {
            if (!e["AddOnStart"].is_boolean()) return fail(where + ".AddOnStart: expected true or false");
            w.AddOnStart = e["AddOnStart"].get<bool>();
        }
        if (e.contains("OffsetFromCamera")) {
            auto v = readVector(e["OffsetFromCamera"], where + ".OffsetFromCamera");
            if (!v) return fail(v.error());
            w.OffsetFromCamera = *v;
        }
        if (!content.hasTemplate(w.Prefab))
            return fail(str(where, ".Prefab: no template \"", w.Prefab, "\""));
        for (const Weapon& other : out)
            if (other.Name == w.Name) return fail(str(where, ".Name: \"", w.Name, "\" is listed twice"));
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

std::vector<Weapon> WeaponCatalogue::startLoadout(const std::vector<Weapon>& all, int level) {
    std::vector<Weapon> out;
    for (const Weapon& w : all)
        if (w.AddOnStart && level >= w.LevelRequired && out.size() < kLoadoutCapacity) out.push_back(w);
    return out;
}

std::vector<Weapon> WeaponCatalogue::loadout(World& world) {
    const WeaponLoadoutChoice& c = chosen_.in(world);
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
