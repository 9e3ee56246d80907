// The settings on real profile files: what one run stored is what the next run shows on the lobby's
// settings screen and applies (look sensitivity and quality level, with their clamps); what the screen
// changes is stored; a quality of 0 is the lowest level; the look stays suspended while driving.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "game/GameComponents.h"
#include "game/accounts/StoredKeys.h"
#include "game/lobby/SceneNames.h"
#include "game/ui/Settings.h"
#include "game/ui/SettingsPanel.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/Slider.h"
#include "platform/gui/Text.h"
#include "platform/input/ScriptedInput.h"
#include "platform/store/PlayerPrefs.h"
#include "support/TempDir.h"
#include "support/game/ShippedContent.h"
#include "support/gui/GuiDriver.h"

namespace sk {
namespace {

using test::shippedContent;

// One run of the game on the profile: a world that opens the profile's files and shows the lobby with
// its settings screen open.
struct ProfileRun {
    // Members are built in this order and destroyed in reverse, so the scope and the GUI driver
    // are gone before the world they refer to.
    World world{World::Options{.name = "settings", .content = shippedContent()}};
    World::Scope scope{world};
    test::GuiDriver gui{world};
    explicit ProfileRun(const ProfileLocation& profile) {
        world.log().setEchoLevel(LogLevel::Off);
        // The profile is opened before any scene loads, so the settings components find the stored
        // values when they start. The check below is an EXPECT because the fatal ASSERT macros
        // cannot be used in a constructor.
        world.system<PlayerPrefs>().openProfile(profile);
        EXPECT_TRUE(world.system<PlayerPrefs>().persistent());
    }
    // A failed ASSERT in here only returns from this helper; the calling test carries on.
    void openLobbySettings() {
        world.scenes().loadScene(SceneNames::Main);
        gui.step();
        // Connected, the lobby shows its screens instead of the region choice.
        if (GameObject* regions = world.find("LobbyCanvas/RegionDialog")) regions->SetActive(false);
        GameObject* panel = world.find("LobbyCanvas")->transform()->Find("Settings")->gameObject();
        ASSERT_NE(panel, nullptr);
        panel->SetActive(true);  // what the lobby's settings button does
        gui.step(2);
    }
    // This and the panel helpers below dereference what they find, so call them after
    // openLobbySettings. The constructor loads no scene, and until then only the preferences and
    // the display are there to use.
    Settings& settings() { return *Settings::of(world); }
    SettingsPanel& panel() { return *SettingsPanel::instance.in(world).get(); }
    float shownSensitivity() { return panel().Sensitivity->value(); }
    std::string shownQuality() { return panel().QualityLevel->text; }
    int appliedQuality() { return world.system<Display>().qualityLevel(); }
    // Names are taken from the display rather than written into the tests, so renaming a level
    // does not break them. An index outside the list throws from at().
    std::string levelName(int level) {
        return world.system<Display>().qualityNames().at(static_cast<size_t>(level));
    }
    PlayerPrefs& prefs() { return world.system<PlayerPrefs>(); }
};

// GoogleTest builds a new fixture for each test, so every test starts on empty directories, while
// several ProfileRuns inside one test share the same files. The directories are declared before
// the profile because its paths come from them.
class SettingsOnAProfile : public ::testing::Test {
protected:
    test::TempDir profileDir{"skirmish-settings"};
    test::TempDir deviceDir{"skirmish-settings-device"};
    ProfileLocation profile{profileDir.path(), deviceDir / "device.key"};
};

TEST_F(SettingsOnAProfile, WhatOneRunStoredTheNextShowsAndAppliesWithinTheirRanges) {
    // An empty optional means the key was never written, which must stay distinct from a stored 0:
    // with no quality stored the level is 3, but a stored 0 gives level 0.
    struct Case {
        std::optional<float> sensitivity;
        std::optional<int> quality;
        float wantSensitivity;
        int wantQuality;
    };
    // Sensitivity is held to 0.1 to 10 and quality to 0 to 5. So 25 becomes 10 and -3 becomes 0.1,
    // while exactly 0 and not-a-number fall back to 1.5 instead of being clamped.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 1.5f, 3},  // a first start
        {0, 0, 1.5f, 0},                        // 0 is the default sensitivity, but the lowest quality
        {25, 5, 10, 5},
        {0.01f, 2, 0.1f, 2},
        {-3, 99, 0.1f, 5},  // beyond the highest level: the highest
        {4.2f, -7, 4.2f, 0},
        {std::nanf(""), 1, 1.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "stored " << (c.sensitivity ? std::to_string(*c.sensitivity) : "none") << " / "
                     << (c.quality ? std::to_string(*c.quality) : "none"));
        {
            // The inner block destroys this world before the next one opens the same files, as two
            // separate runs of the game would.
            ProfileRun earlier(profile);
            // All rows share one profile directory, so without the wipe a row that stores nothing
            // would see values left by another row.
            earlier.prefs().deleteAll();
            if (c.sensitivity) earlier.prefs().setFloat(StoredKeys::Sensitivity, *c.sensitivity);
            if (c.quality) earlier.prefs().setInt(StoredKeys::Quality, *c.quality);
            earlier.prefs().save();
        }
        ProfileRun next(profile);
        next.openLobbySettings();
        // OriginalSensitivity holds the player's choice and Sensitivity the value in force, which
        // drops to 0 while driving. On foot the two must agree, and so must the static lookup.
        EXPECT_FLOAT_EQ(next.settings().OriginalSensitivity, c.wantSensitivity);
        EXPECT_FLOAT_EQ(next.settings().Sensitivity, c.wantSensitivity) << "the look turns with it";
        EXPECT_FLOAT_EQ(Settings::lookSensitivity(next.world), c.wantSensitivity);
        EXPECT_FLOAT_EQ(next.shownSensitivity(), c.wantSensitivity) << "the slider shows it";
        EXPECT_EQ(next.appliedQuality(), c.wantQuality) << "the display draws at it";
        EXPECT_EQ(next.shownQuality(), next.levelName(c.wantQuality));
        EXPECT_TRUE(next.gui.find(next.levelName(c.wantQuality))) << next.gui.dump();
    }
}

TEST_F(SettingsOnAProfile, TheScreensControlsStoreEveryChangeForTheNextRun) {
    {
        ProfileRun first(profile);
        first.openLobbySettings();
        // Nothing is stored yet, so the screen starts at the default level 3. The three clicks
        // below then go to 4, to 5, and stay at 5.
        ASSERT_EQ(first.appliedQuality(), 3);
        ASSERT_TRUE(first.gui.click(">"));
        EXPECT_EQ(first.appliedQuality(), 4);
        EXPECT_EQ(first.shownQuality(), first.levelName(4));
        ASSERT_TRUE(first.gui.click(">"));
        ASSERT_TRUE(first.gui.click(">"));  // already the highest: stays there
        EXPECT_EQ(first.appliedQuality(), 5);
        EXPECT_EQ(first.prefs().getInt(StoredKeys::Quality), 5);
        // A press at three quarters of the slider and a release there: about 7.5, stored.
        const Rect r = first.panel().Sensitivity->screenRect();
        first.gui.clickAt({r.x + r.width * 0.75f, r.center().y});
        const float chosen = first.shownSensitivity();
        // The slider spans 0.1 to 10, a width of 9.9, so three quarters along is 0.1 + 7.425 =
        // 7.525. The tolerance covers the slider's geometry; the checks after it compare against
        // the exact value it reported.
        EXPECT_NEAR(chosen, 0.1f + 0.75f * 9.9f, 0.1f);
        EXPECT_FLOAT_EQ(first.settings().Sensitivity, chosen);
        EXPECT_FLOAT_EQ(first.prefs().getFloat(StoredKeys::Sensitivity), chosen);
        EXPECT_TRUE(first.gui.find(fixed(chosen, 1))) << "the number beside the slider";
        first.prefs().save();
    }
    {
        ProfileRun second(profile);
        second.openLobbySettings();
        EXPECT_EQ(second.appliedQuality(), 5);
        EXPECT_NEAR(second.shownSensitivity(), 7.5f, 0.1f);
        EXPECT_NEAR(second.settings().Sensitivity, 7.5f, 0.1f);
        // Down to the lowest level: it is stored as 0 ...
        for (int i = 0; i < 7; ++i)
            ASSERT_TRUE(second.gui.click("<"));
        // Seven clicks from level 5 are two more than needed, so this also checks that the level
        // stops at 0.
        EXPECT_EQ(second.appliedQuality(), 0);
        EXPECT_EQ(second.prefs().getInt(StoredKeys::Quality), 0);
        second.prefs().save();
    }
    // ... and the next run starts at the lowest level, not at the default.
    ProfileRun third(profile);
    // A stored 0 mistaken for "nothing stored" would bring back level 3 here.
    third.openLobbySettings();
    EXPECT_EQ(third.appliedQuality(), 0);
    EXPECT_EQ(third.shownQuality(), third.levelName(0));
}

TEST_F(SettingsOnAProfile, ASliderDraggedAndReleasedOffItIsStoredAsThePointerLeaves) {
    ProfileRun run(profile);
    run.openLobbySettings();
    const Rect r = run.panel().Sensitivity->screenRect();
    ScriptedInput& in = run.gui.input();
    in.moveMouse({r.x + r.width * 0.25f, r.center().y});
    // Each input change gets a frame of its own, so the GUI sees move, press, drag, leave and
    // release as separate events. Merged into one frame, the drag would not be exercised.
    run.gui.step();
    in.mouseDown();
    run.gui.step();
    in.moveMouse({r.x + r.width * 0.6f, r.center().y});
    run.gui.step();
    // The horizontal position stays at 0.6 while the pointer leaves vertically, so the expected
    // value is the same whether or not the slider still follows the pointer.
    in.moveMouse({r.x + r.width * 0.6f, r.yMax() + 80});  // off the slider, the button still held
    run.gui.step();
    in.mouseUp();
    run.gui.step();
    const float want = 0.1f + 0.6f * 9.9f;
    EXPECT_NEAR(run.shownSensitivity(), want, 0.1f);
    EXPECT_NEAR(run.settings().Sensitivity, want, 0.1f);
    EXPECT_NEAR(run.prefs().getFloat(StoredKeys::Sensitivity), want, 0.1f) << "no click ended the drag";
}

TEST_F(SettingsOnAProfile, TheKeyboardButtonsChooseTheLayoutInMemoryOnly) {
    ProfileRun run(profile);
    run.openLobbySettings();
    // The two layouts are picked one after the other, so the WASD check cannot pass on a value
    // left unchanged: the click has to undo ZQSD.
    ASSERT_TRUE(run.gui.click("ZQSD"));
    EXPECT_EQ(run.settings().style, KeyboardStyle::zqsd);
    ASSERT_TRUE(run.gui.click("WASD"));
    EXPECT_EQ(run.settings().style, KeyboardStyle::wasd);
}

// The component runs on a bare object, with no scene loaded and no profile opened. From the
// default level 3, one step back gives 2 and one forward gives 3 again, and both are readable from
// the preferences at once.
TEST(SettingsWithoutAScreen, QualityStepsAreStoredAndNothingIsShown) {
    World world{World::Options{.name = "bare", .content = shippedContent()}};
    World::Scope scope(world);
    world.log().setEchoLevel(LogLevel::Off);
    auto* s = world.createObject("Settings")->AddComponent<Settings>();
    s->SetPreviousQualityLevel();
    EXPECT_EQ(world.system<Display>().qualityLevel(), 2);
    EXPECT_EQ(world.system<PlayerPrefs>().getInt(StoredKeys::Quality), 2);
    // There is no panel to update here, so this call has to return without touching one.
    s->ApplyFeedback();
    s->SetNextQualityLevel();
    EXPECT_EQ(world.system<PlayerPrefs>().getInt(StoredKeys::Quality), 3);
}

// The value in force and the remembered choice are tracked apart. It goes 3, then 0 on suspending;
// the change to 6 reaches only OriginalSensitivity and the store, and restoring brings 6 into
// force.
TEST(SettingsWhileDriving, AChangeWaitsForTheWayOutAndAReloadKeepsTheLookStill) {
    World world{World::Options{.name = "driving", .content = shippedContent()}};
    World::Scope scope(world);
    world.log().setEchoLevel(LogLevel::Off);
    auto* s = world.createObject("Settings")->AddComponent<Settings>();
    s->UpdateSensitivity(3);
    s->SuspendSensitivity();
    s->UpdateSensitivity(6);
    EXPECT_FLOAT_EQ(s->Sensitivity, 0) << "the on-foot look stays still in the vehicle";
    EXPECT_FLOAT_EQ(s->OriginalSensitivity, 6);
    // The start-up path normally applies the stored value, which is 6 by now. It must respect the
    // suspension, or the on-foot look would start turning while the player is still seated.
    s->OnStart();  // a scene load while seated
    EXPECT_FLOAT_EQ(s->Sensitivity, 0);
    // A not-a-number passed in at run time is ignored and the earlier choice kept, unlike one
    // found in the profile at start-up, which gives the default 1.5. The last check shows it was
    // not stored either.
    s->UpdateSensitivity(std::nanf(""));
    EXPECT_FLOAT_EQ(s->OriginalSensitivity, 6) << "not a number: nothing changes";
    s->RestoreSensitivity();
    EXPECT_FLOAT_EQ(s->Sensitivity, 6) << "the choice made while driving holds on foot";
    EXPECT_FLOAT_EQ(world.system<PlayerPrefs>().getFloat(StoredKeys::Sensitivity), 6);
}

TEST(SettingsPerClient, TheFirstSurvivesLoadsAndTheScenesOwnRemovesItself) {
    World world{World::Options{.name = "loads", .content = shippedContent()}};
    World::Scope scope(world);
    world.log().setEchoLevel(LogLevel::Off);
    world.scenes().loadScene(SceneNames::Login);
    world.step(0.02f);
    Settings* first = Settings::of(world);
    ASSERT_NE(first, nullptr);
    // The route leaves the lobby, visits two maps and returns, so IsInGame has to switch on and
    // then off again on the same surviving object.
    for (const char* scene : {SceneNames::Main, "Warehouse", "Outskirts", SceneNames::Main}) {
        world.scenes().loadScene(scene);
        // One frame is all a scene's duplicate gets to remove itself before the count is taken.
        world.step(0.02f);
        EXPECT_EQ(Settings::of(world), first) << scene;
        EXPECT_EQ(world.findObjectsOfType<Settings>().size(), 1u) << scene;
        // Wrapping the name in std::string compares the text; two plain character pointers would
        // be compared by address.
        EXPECT_EQ(first->IsInGame, std::string(scene) != SceneNames::Main) << "a map is in the match";
    }
}

}  // namespace
}  // namespace sk
