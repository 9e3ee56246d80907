// The chase cameras of the shipped car and helicopter turn with the player's look sensitivity, as the
// on-foot view does: the same mouse movement turns them further at a higher sensitivity, a change made
// while seated counts at once, and without any settings they turn at the default.
#include <gtest/gtest.h>

#include <optional>

#include "CarTrack.h"
#include "game/ui/Settings.h"
#include "game/vehicles/HelicopterBehaviour.h"

namespace sk::test {
namespace {

// The engine gives a tenth of a mouse unit per pixel the pointer moves.
constexpr float kUnitsPerPixel = 0.1f;

struct Turn {
    float pitch, yaw;
};

// The chase camera's pitch and yaw change from one frame in which the mouse moves by `pixels`.
Turn turnBy(CarTrack& t, Vector2 pixels) {
    VehicleDetector& d = *t.detector;
    const float x = d.x, y = d.y;
    t.input().moveMouseBy(pixels);
    t.world.step(0.02f);
    return {d.x - x, d.y - y};
}

TEST(ChaseCamera, TurnsWithThePlayersLookSensitivity) {
    enum class Vehicle { Car, Helicopter };
    struct Case {
        const char* name;
        Vehicle vehicle;
        std::optional<float> sensitivity;  // none: the world has no settings
        CameraMode mode;
    };
    const Case cases[] = {
        {"car at 1", Vehicle::Car, 1.0f, CameraMode::VehicleChase},
        {"car at 4", Vehicle::Car, 4.0f, CameraMode::VehicleChase},
        {"helicopter at 1", Vehicle::Helicopter, 1.0f, CameraMode::HelicopterChase},
        {"helicopter at 4", Vehicle::Helicopter, 4.0f, CameraMode::HelicopterChase},
        {"car without settings", Vehicle::Car, std::nullopt, CameraMode::VehicleChase},
    };
    const Vector2 pixels{60, 40};  // small enough to stay inside every clamp
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarTrack t;
        Settings* settings = nullptr;
        if (c.sensitivity) {
            settings = t.world.createObject("PlayerSettings")->AddComponent<Settings>();
            settings->UpdateSensitivity(*c.sensitivity);
        }
        if (c.vehicle == Vehicle::Car) {
            CarTrack::Car car = t.spawn({0, 0.6f, 0});
            t.enter(car);
        } else {
            GameObject* heli = t.world.instantiate("Helicopter", {-200, 0, -200}, Quat::identity);
            ASSERT_NE(heli, nullptr);
            t.world.run(0.5, 0.02f);
            ASSERT_EQ(t.detector->interactWith(*heli->GetComponent<HelicopterBehaviour>(), true),
                      VehicleDetector::Interaction::Entered);
        }
        ASSERT_EQ(t.detector->mode, c.mode);
        if (settings) {
            EXPECT_FLOAT_EQ(settings->Sensitivity, 0) << "the on-foot look stands still meanwhile";
        }

        const float sensitivity = c.sensitivity.value_or(Settings::kDefaultSensitivity);
        Turn turn = turnBy(t, pixels);
        EXPECT_NEAR(turn.yaw, pixels.x * kUnitsPerPixel * sensitivity, 1e-3f);
        EXPECT_NEAR(turn.pitch, -pixels.y * kUnitsPerPixel * sensitivity, 1e-3f);

        if (!settings) continue;
        // A new choice made while seated turns the camera from the next frame on.
        settings->UpdateSensitivity(2.5f);
        turn = turnBy(t, pixels);
        EXPECT_NEAR(turn.yaw, pixels.x * kUnitsPerPixel * 2.5f, 1e-3f);
        EXPECT_NEAR(turn.pitch, -pixels.y * kUnitsPerPixel * 2.5f, 1e-3f);
    }
}

}  // namespace
}  // namespace sk::test
