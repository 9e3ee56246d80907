// A client on a profile directory of its own, with the shipped content and a GUI driver; a new device on
// the same directories is the next start of the game.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "game/GameComponents.h"
#include "platform/ads/AdsServices.h"
#include "platform/ads/HouseAds.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/World.h"
#include "platform/store/PlayerPrefs.h"
#include "platform/store/ProfileDirectory.h"
#include "support/TempDir.h"
#include "support/WorldStepper.h"
#include "support/game/ShippedContent.h"
#include "support/gui/GuiDriver.h"

namespace sk::test {

// Gives start-up tests a client that can be thrown away and rebuilt on directories that stay.
// Profile owns one temporary directory for the saved data and a separate one for the device key,
// so it has to be declared before the Device that opens it. Device builds a world, enters its
// scope, opens the profile and then attaches the GUI driver; a test loads a scene, steps frames
// and looks at objects or drawn text. Ending one Device and building another on the same Profile
// plays the part of a restart.
struct Profile {
    TempDir profileDir{"skirmish-profile"};
    TempDir deviceDir{"skirmish-device"};
    // Built from the two directories above, so it must stay declared after them: members are
    // initialised in declaration order.
    ProfileLocation location{profileDir.path(), deviceDir / "device.key"};
};

struct Device {
    // Declared first so that it is destroyed last: the scope and the driver are both made from
    // this world and go before it.
    std::unique_ptr<World> world;
    std::optional<World::Scope> scope;
    std::optional<GuiDriver> gui;
    float dt;

    explicit Device(const Profile& profile, std::shared_ptr<const Content> content = shippedContent(),
                    float dt = kDt)
        : dt(dt) {
        world = std::make_unique<World>(World::Options{.name = "device", .content = std::move(content)});
        // Silences the echo; the tests still search this log with contains and count.
        world->log().setEchoLevel(LogLevel::Off);
        scope.emplace(*world);
        prefs().openProfile(profile.location);
        EXPECT_TRUE(prefs().persistent());
        gui.emplace(*world, dt);
    }
    PlayerPrefs& prefs() { return world->system<PlayerPrefs>(); }
    AdsServices& ads() { return world->system<AdsServices>(); }
    HouseAds& house() { return ads().house(); }
    const std::string& scene() const { return world->scenes().activeSceneName(); }
    bool load(const std::string& scene) { return world->scenes().loadScene(scene); }
    // The added 0.5 rounds to the nearest frame. With dt = 1.0f / 60, 0.1 s divides to about
    // 5.9999997, which the cast alone would cut to 5 frames instead of 6.
    void run(double seconds) { gui->step(static_cast<int>(seconds / dt + 0.5)); }
    bool shows(const std::string& text) const { return gui->find(text) != nullptr; }
    GameObject* object(const std::string& path) const {
        // The argument is compared with each object's own name and the first match wins; inactive
        // objects are found too, which the consent test needs for the hidden panel.
        for (const auto& o : world->objects())
            if (o->name == path) return o.get();
        return nullptr;
    }
};

}  // namespace sk::test
