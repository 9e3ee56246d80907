// Vehicle template data that cannot work is refused when the content loads, naming the field.
#include <gtest/gtest.h>

#include "game/GameComponents.h"
#include "platform/core/Content.h"
#include "platform/core/Str.h"

namespace sk::test {
namespace {

// Loads a minimal template per case, with a single bad component on its root, and expects the load
// to fail with an error that contains the field's name.
TEST(VehicleContent, BadTuningAndWeaponDataAreRefusedByName) {
    struct Case {
        const char* component;  // one component record of the car
        const char* mentions;
    };
    // Each record breaks one rule. 1e39 is beyond the largest float, about 3.4e38, so it has no
    // finite value there. The idleRpm and maxRpm pair is wrong only in relation: 5000 idle lies
    // above a maximum of 1000.
    const Case cases[] = {
        {R"({"type": "CarController", "topSpeed": -25})", "topSpeed"},
        {R"({"type": "CarController", "wheelRadius": 0})", "wheelRadius"},
        {R"({"type": "CarController", "idleRpm": 5000, "maxRpm": 1000})", "maxRpm"},
        {R"({"type": "CarController", "maxBrakeForce": -1})", "maxBrakeForce"},
        {R"({"type": "CarController", "steerSpeed": 1e39})", "steerSpeed"},
        {R"({"type": "VehicleBehaviour", "Weapons": [{"Name": "Gun", "ShootPos": ["M"], "Projectile": "Bullet",
            "Cooldown": 0}]})",
         "Cooldown"},
        {R"({"type": "VehicleBehaviour", "Weapons": [{"Name": "Gun", "ShootPos": [], "Projectile": "Bullet"}]})",
         "ShootPos"},
        {R"({"type": "VehicleBehaviour", "Weapons": [{"Name": "Gun", "ShootPos": ["M"]}]})", "Projectile"},
        {R"({"type": "VehicleDamage", "Health": -1})", "Health"},
        {R"({"type": "Rigidbody", "centerOfMass": [0, 1e39, 0]})", "centerOfMass"},
        {R"({"type": "NetworkedShot", "speed": 0})", "speed"},
        {R"({"type": "VehicleWreck", "lifetime": -3})", "lifetime"},
        {R"({"type": "VehicleSpawn", "TimeToRespawnAfterDestroy": 0})", "TimeToRespawnAfterDestroy"},
        {R"({"type": "HelicopterController", "maxTilt": 85})", "maxTilt"},
        {R"({"type": "HelicopterController", "maxLift": 0.8})", "maxLift"},
        {R"({"type": "HelicopterController", "forwardSpeed": 0})", "forwardSpeed"},
        {R"({"type": "HelicopterController", "spoolUpTime": -1})", "spoolUpTime"},
        {R"({"type": "HelicopterController", "tiltDamping": -0.5})", "tiltDamping"},
        {R"({"type": "HelicopterController", "climbSpeed": 1e39})", "climbSpeed"},
        {R"({"type": "HelicopterController", "yawLeft": ""})", "yawLeft"},
        {R"({"type": "HelicopterBehaviour", "Weapons": [{"Name": "Gun", "ShootPos": ["M"]}]})", "Projectile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        // A new Content per case keeps an earlier load from affecting this one. The component
        // types are registered before loading, since the template refers to them by name.
        Content content;
        registerGameComponents(content.registry());
        // The child "M" gives the weapons' ShootPos a real object to name, so a missing muzzle
        // cannot be the reason for the refusal.
        const std::string text = str(R"({"template": "BadCar", "root": {"name": "BadCar", "components": [)",
                                     c.component, R"(], "children": [{"name": "M"}]}})");
        Status s = content.loadText(text, "bad.json");
        // Stops here if the load succeeded, because the next line reads the error.
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.error().find(c.mentions), std::string::npos) << s.error();
    }
}

}  // namespace
}  // namespace sk::test
