// Vehicles in their side's paint: the shipped car and helicopter against the match's first team, and
// the texture table the names come from.
#include <gtest/gtest.h>

#include "game/GameComponents.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/TeamTextureSwitcher.h"
#include "game/vehicles/VehicleBehaviour.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Renderer.h"
#include "platform/core/TextureTable.h"
#include "platform/core/World.h"

namespace sk::test {
namespace {

// Loads the shipped content into small worlds and checks which texture name and colour end up on a
// vehicle's model after stepping. The paint tests open a World::Scope, instantiate a vehicle and
// change fields on its components before the first step, because the result is read from the
// renderer afterwards. The table test needs no world: it builds the texture table straight from
// content, first the shipped one and then short hand-written ones that must be refused.
std::shared_ptr<Content> shippedContent() {
    auto c = std::make_shared<Content>();
    // Registration comes before loading, so the registry already holds the game's component types
    // when the content files are read.
    registerGameComponents(c->registry());
    Status s = c->loadDirectory(Content::defaultDirectory());
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed load is
    // recorded here and the calling test still goes on.
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
    return c;
}

TEST(TeamTextures, ShippedVehiclesTakeTheirSidesTextureAndColour) {
    auto content = shippedContent();
    struct Case {
        const char* firstTeam;  // null: no match manager
        const char* vehicleTeam;
        const char* texture;
    };
    // Team A's paint is expected only where both names are equal and not empty. The third row
    // shows that the texture follows the team's position in the match, not its name: "Zombie" as
    // first team gets vehicle_soldier.
    const Case cases[] = {
        {"Soldier", "Soldier", "vehicle_soldier"},
        {"Soldier", "Zombie", "vehicle_zombie"},
        {"Zombie", "Zombie", "vehicle_soldier"},  // team A is whichever team is first
        {"Soldier", "", "vehicle_zombie"},        // no team: team B
        {"", "", "vehicle_zombie"},               // nor when the first team has no name either
        {nullptr, "Soldier", "vehicle_zombie"},
    };
    for (const char* vehicle : {"Car", "Helicopter"}) {
        for (const Case& c : cases) {
            // A new world for each case keeps the manager of one row out of the next; the null row
            // relies on no instance being set.
            World w({.name = "w", .seed = 1, .content = content});
            World::Scope scope(w);
            if (c.firstTeam) {
                GameObject* network = w.createObject("Network");
                network->SetActive(false);  // the manager only holds the teams here
                auto* m = network->AddComponent<RoomMultiplayerMenu>();
                m->team_1.teamName = c.firstTeam;
                // The instance is kept per world and is set by hand here, because the manager's
                // object is inactive.
                RoomMultiplayerMenu::instance.in(w) = Ref<RoomMultiplayerMenu>(m);
            }
            GameObject* v = w.instantiate(vehicle);
            ASSERT_NE(v, nullptr);
            auto* switcher = v->GetComponent<TeamTextureSwitcher>();
            ASSERT_NE(switcher, nullptr) << vehicle;
            // A colour chosen here makes the later check compare against a known value instead of
            // whatever the prefab carries.
            switcher->TeamA_Color = Color(0.2f, 0.4f, 0.6f, 1);
            auto* behaviour = v->GetComponent<VehicleBehaviour>();
            ASSERT_NE(behaviour, nullptr);
            behaviour->teamName = c.vehicleTeam;
            w.step(0.02f);
            w.step(0.02f);
            Renderer* model = behaviour->ModelRenderer.get();
            ASSERT_NE(model, nullptr) << vehicle << ": the model the side is painted on";
            EXPECT_EQ(model->texture, c.texture) << vehicle << " of " << c.vehicleTeam;
            // The expected texture also tells which side's colour to expect; std::string makes
            // this a comparison of text, not of pointers.
            const bool teamA = std::string(c.texture) == "vehicle_soldier";
            EXPECT_EQ(model->color, teamA ? switcher->TeamA_Color : switcher->TeamB_Color) << vehicle;
        }
    }
}

TEST(TeamTextures, ANameTheTableLacksIsReportedAndNotPainted) {
    auto content = shippedContent();
    World w({.name = "w", .seed = 1, .content = content});
    World::Scope scope(w);
    GameObject* car = w.instantiate("Car");
    auto* switcher = car->GetComponent<TeamTextureSwitcher>();
    // With no match manager the car takes team B's paint, as in the null row above, so spoiling
    // team B's name alone is enough.
    switcher->TeamB_Texture = "no_such_paint";
    w.step(0.02f);
    EXPECT_TRUE(w.log().contains("no texture \"no_such_paint\""));
    EXPECT_EQ(car->GetComponent<VehicleBehaviour>()->ModelRenderer->texture, "");
}

TEST(TextureTable, TheShippedTableNamesFilesThatExistAndBadEntriesAreRefused) {
    auto content = shippedContent();
    auto table = TextureTable::of(*content);
    ASSERT_TRUE(table) << table.error();
    ASSERT_NE(table->find("vehicle_soldier"), nullptr);
    for (const auto& e : table->entries())
        EXPECT_TRUE(std::filesystem::exists(Content::defaultDirectory() / "textures" / e.file)) << e.name;

    struct Case {
        const char* table;
        const char* error;
    };
    // Each row breaks one rule. "../secret.png" would land in content, one level above textures,
    // and the last row gives the name "a" two different files, which would make a lookup
    // ambiguous.
    const Case cases[] = {
        {R"([1, 2])", "expected"},
        {R"({"textures": [{"file": "a.png"}]})", "needs a \"name\""},
        {R"({"textures": [{"name": "a"}]})", "needs a \"file\""},
        {R"({"textures": [{"name": "a", "file": "../secret.png"}]})", "inside content/textures"},
        {R"({"textures": [{"name": "a", "file": "/etc/passwd"}]})", "inside content/textures"},
        {R"({"textures": [{"name": "a", "file": "a.png"}, {"name": "a", "file": "b.png"}]})", "listed twice"},
    };
    for (const Case& c : cases) {
        Content bad;
        // Loading the text must succeed even for a bad table, so that the refusal checked below
        // comes from TextureTable::of and not from the loader.
        ASSERT_TRUE(bad.loadText(c.table, "textures.json", "textures").ok()) << c.table;
        auto t = TextureTable::of(bad);
        ASSERT_FALSE(t) << c.table;
        EXPECT_NE(t.error().find(c.error), std::string::npos) << t.error();
    }
}

}  // namespace
}  // namespace sk::test
