// A test track for the shipped car: a large flat floor with a 25° and a 55° ramp rising along +Z, the
// repository's content, a local player whose detector puts him in the car, and scripted input.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/GameComponents.h"
#include "game/vehicles/VehicleBehaviour.h"
#include "game/vehicles/VehicleDetector.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/physics/Physics.h"
#include "platform/vehicles/CarController.h"
#include "support/game/ShippedContent.h"
#include "support/physics/PhysicsScene.h"

namespace sk::test {

struct CarTrack {
    static constexpr float kRampLength = 30;
    // Where each ramp's top surface leaves the floor (the ramps stand in lanes along x).
    static constexpr float kRampFootZ = 20;
    static constexpr float kLane25 = 40, kLane55 = 80;

    World world{World::Options{"track", 1, shippedContent()}};
    World::Scope scope{world};
    GameObject* player = nullptr;
    VehicleDetector* detector = nullptr;

    // The test track, or the shipped map Outskirts (played offline: nobody spawns its cars).
    enum class Scene { Track, Outskirts };
    explicit CarTrack(Scene scene = Scene::Track) {
        if (scene == Scene::Outskirts) {
            world.log().setEchoLevel(LogLevel::Error);  // the match manager notes it is not in a room
            EXPECT_TRUE(world.scenes().loadScene("Outskirts"));
        } else {
            addBox(world, "Floor", {0, -0.5f, 0}, {1000, 1, 1000});
            addRamp(25, kLane25);
            addRamp(55, kLane55);
        }
        player = world.createObject("Player");
        player->transform()->setPosition({-50, 0, -50});
        GameObject* view = world.createObject("View", player->transform());
        view->transform()->localPosition = {0, 1.6f, 0};
        detector = view->AddComponent<VehicleDetector>();
    }

    void addRamp(float degrees, float x) {
        const float a = degrees * Mathf::Deg2Rad;
        const float half = kRampLength / 2;
        const Vector3 centre{x, half * std::sin(a) - 0.25f * std::cos(a),
                             kRampFootZ + half * std::cos(a) + 0.25f * std::sin(a)};
        addBox(world, "Ramp", centre, {8, 0.5f, kRampLength}, {-degrees, 0, 0});
    }

    ScriptedInput& input() { return world.system<Input>().scripted(); }

    // The shipped car, resting on its wheels where it was dropped (wheels `drop` above the floor).
    struct Car {
        GameObject* object = nullptr;
        VehicleBehaviour* behaviour = nullptr;
        CarController* controller = nullptr;
        Rigidbody* body = nullptr;
        Vector3 position() const { return object->transform()->position(); }
        float speed() const { return controller->forwardSpeed(); }
    };
    Car spawn(const Vector3& at, float yaw = 0, float settleSeconds = 1.5f) {
        Car c;
        c.object = world.instantiate("Car", at, Quat::Euler(0, yaw, 0));
        EXPECT_NE(c.object, nullptr);
        c.behaviour = c.object->GetComponent<VehicleBehaviour>();
        c.controller = c.object->GetComponent<CarController>();
        c.body = c.object->GetComponent<Rigidbody>();
        if (settleSeconds > 0) world.run(settleSeconds, 0.02f);
        return c;
    }
    // The local player gets in and the engine has started.
    void enter(Car& c, float dt = 0.02f) {
        c.behaviour->EnterVehicle();
        c.behaviour->PlayerInside = player;
        world.run(c.controller->tuning.startDuration + 0.1, dt);
    }
    void drive(float vertical, float horizontal = 0) {
        input().setAxis("Vertical", vertical);
        input().setAxis("Horizontal", horizontal);
    }
    // Runs until pred holds or `seconds` pass; returns the time it took (or a negative number).
    template <class Pred>
    double timeUntil(Pred pred, double seconds, float dt = 0.02f) {
        const double start = world.time().time;
        while (world.time().time - start < seconds) {
            world.step(dt);
            if (pred()) return world.time().time - start;
        }
        return -1;
    }
};

}  // namespace sk::test
