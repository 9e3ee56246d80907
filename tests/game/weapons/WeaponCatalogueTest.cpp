// The weapon catalogue as data: a malformed table is refused with the entry and field at fault.
#include "support/game/WeaponFixture.h"

namespace sk::test {
namespace {

// All the tables are well-formed JSON and load as text. The refusal has to come from
// WeaponCatalogue::load, which checks the entries and their fields.
TEST(WeaponCatalogueData, MalformedTablesAreRefusedByName) {
    struct Case {
        const char* name;
        const char* table;
        // A part of the error text, not the whole of it, so the wording around it may change.
        const char* mentions;
    };
    const Case cases[] = {
        {"not a list", R"({"weapons": 3})", "expected {\"weapons\""},
        {"entry not an object", R"({"weapons": [1]})", "weapons[0]: expected an object"},
        {"no name", R"({"weapons": [{"Prefab": "M4"}]})", "weapons[0].Name: missing"},
        {"name not text", R"({"weapons": [{"Name": 4, "Prefab": "M4"}]})",
         "weapons[0].Name: expected a string"},
        {"unknown prefab", R"({"weapons": [{"Name": "A", "Prefab": "Nothing"}]})", "no template \"Nothing\""},
        {"offset of two numbers",
         R"({"weapons": [{"Name": "A", "Prefab": "M4", "OffsetFromCamera": [1, 2]}]})",
         "weapons[0].OffsetFromCamera: expected [x, y, z]"},
        {"level not whole", R"({"weapons": [{"Name": "A", "Prefab": "M4", "LevelRequired": 1.5}]})",
         "LevelRequired: expected a whole number"},
        {"listed twice", R"({"weapons": [{"Name": "A", "Prefab": "M4"}, {"Name": "A", "Prefab": "Knife"}]})",
         "weapons[1].Name: \"A\" is listed twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh content for each case keeps one malformed table from reaching the next.
        Content content;
        registerGameComponents(content.registry());
        // Both prefabs named by the tables exist, apart from "Nothing", so a missing template
        // can't hide the fault a case is about.
        ASSERT_TRUE(content.loadText(R"({"template": "M4", "root": {"name": "M4"}})", "m4.json").ok());
        ASSERT_TRUE(
            content.loadText(R"({"template": "Knife", "root": {"name": "Knife"}})", "knife.json").ok());
        ASSERT_TRUE(content.loadText(c.table, "catalogue.json", WeaponCatalogue::kTable).ok());
        auto loaded = WeaponCatalogue::load(content);
        ASSERT_FALSE(loaded.ok());
        EXPECT_NE(loaded.error().find(c.mentions), std::string::npos) << loaded.error();
    }
}

// A world without the table is not an error for the caller: the loadout comes back empty, and the
// reason goes to the world's log.
TEST(WeaponCatalogueData, MissingCatalogueGivesNoLoadoutAndSaysWhy) {
    auto content = std::make_shared<Content>();
    registerGameComponents(content->registry());
    World::Options o;
    o.content = content;
    World w(o);
    EXPECT_TRUE(WeaponCatalogue::loadout(w).empty());
    EXPECT_TRUE(w.log().contains("weapon catalogue"));
}

TEST(WeaponCatalogueData, ShippedCatalogueHasEveryKindAndADefaultLoadoutOfEachGunType) {
    auto all = WeaponCatalogue::load(*shippedContent());
    // Must stop the test here, since the loop below reads the loaded list.
    ASSERT_TRUE(all.ok()) << all.error();
    ArmedWorld a;
    std::set<gunType> kinds, defaults;
    for (const Weapon& w : *all) {
        GameObject* o = a.world->instantiate(w.Prefab);
        ASSERT_NE(o, nullptr);
        // The gun type belongs to the template's WeaponScript and not to the catalogue entry, so
        // each prefab is instantiated to read it.
        kinds.insert(o->GetComponent<WeaponScript>()->GunType);
        if (w.AddOnStart) defaults.insert(o->GetComponent<WeaponScript>()->GunType);
    }
    // Sets count distinct types, so several weapons may share one. Both numbers must grow if a
    // shipped weapon brings a new gun type.
    EXPECT_EQ(kinds.size(), 4u);
    EXPECT_EQ(defaults.size(), 4u);
}

}  // namespace
}  // namespace sk::test
