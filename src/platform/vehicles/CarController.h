// CarController: the car physics on a vehicle's Rigidbody: four ray-cast wheels with springs, an
// engine, brakes and steering, on Bullet's ray-cast vehicle. The game reads and writes the engine flag,
// starts the engine (a starter clip, then drive), reads the four wheel transforms it shows, and says
// when driving input counts (`driverInput`: the owner's copy, while a player drives it). The wheels
// only run while the body moves freely; a frozen copy (another client's car) costs nothing.
#pragma once

#include <array>
#include <memory>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

class Rigidbody;

class CarController : public Component {
public:
    SK_COMPONENT(CarController)

    enum Wheel { FrontLeft = 0, FrontRight = 1, RearLeft = 2, RearRight = 3 };

    // Tuning, template data under the same names.
    struct Tuning {
        float wheelRadius = 0.45f;
        float suspensionRestLength = 0.35f;  // spring length at rest, above each wheel's centre
        float suspensionStiffness = 30;
        float dampingCompression = 2.4f;
        float dampingRelaxation = 3.2f;
        float frictionSlip = 2.0f;
        float rollInfluence = 0.05f;      // 0: wheel forces act at the centre of mass (no tipping)
        float maxEngineForce = 4000;      // per driven wheel
        float reverseEngineForce = 2500;  // per driven wheel
        float maxBrakeForce = 120;        // per wheel
        float idleBrakeForce = 8;         // per wheel with no throttle (engine braking, parked cars)
        float topSpeed = 25;              // units per second forward
        float reverseSpeed = 8;           // units per second backward
        float maxSteerAngle = 30;         // degrees at rest
        float highSpeedSteerAngle = 10;   // degrees at top speed
        float steerSpeed = 120;           // degrees per second the wheels turn toward the wanted angle
        bool rearWheelDrive = true;
        bool frontWheelDrive = true;
        float startDuration = 1.2f;  // seconds from the starter to drive
        float idleRpm = 800;
        float maxRpm = 6000;
        float minPitch = 0.6f;
        float maxPitch = 2.0f;
    };
    Tuning tuning;

    // Template data: "wheelFrontLeft", "wheelFrontRight", "wheelRearLeft", "wheelRearRight" (object
    // paths of the wheel transforms; their positions at creation are the wheel centres at rest),
    // "audioHolder" (the object whose children carry the car's audio sources), "engineAudio" (the
    // looping engine sound on one of them), "starterClip", and the tuning fields.
    void Deserialize(Fields& f) override;

    std::array<Ref<Transform>, 4> wheels;
    Ref<GameObject> audioHolder;
    Ref<AudioSource> engineAudio;
    AudioClip starterClip;

    // True while the game lets the driver's "Vertical" and "Horizontal" drive this copy (owner, driven).
    bool driverInput = false;

    // The engine-running flag: set by the start sequence and by other clients' streams; clearing it
    // stops the engine (and any start under way).
    bool engineRunning() const { return engineRunning_; }
    void setEngineRunning(bool on);
    // Sets the engine flag and plays the starter; no drive force until `startDuration` has passed.
    void StartEngine();
    // The start sequence is under way.
    bool starting() const;

    // Speed along the car's forward direction (units per second, negative backward). A copy that does
    // not simulate (another client's car) reports the speed the game last gave it, so that its engine
    // sounds as the owner's does.
    float forwardSpeed() const;
    void setShownSpeed(float speed) { shownSpeed_ = speed; }
    float rpm() const { return rpm_; }
    // The wheels' steering angle (degrees, positive to the right) and spin (radians rolled).
    float steerAngle() const { return steer_; }
    float wheelSpin(int wheel) const;
    // The ray-cast wheels are attached to the body (it moves freely in this world).
    bool simulating() const;
    // A wheel touches the ground.
    bool wheelGrounded(int wheel) const;

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;
    void FixedUpdate() override;
    void LateUpdate() override;

    struct Impl;

private:
    void attach();
    void detach();
    void drive(float dt);
    void placeWheels();
    Rigidbody* body() const;

    std::array<Vector3, 4> restLocal_{};  // wheel centres at rest, in the car's space
    std::array<Quaternion, 4> wheelLocalRot_{};
    bool engineRunning_ = false;
    double startEndsAt_ = 0;
    bool startedAudio_ = false;
    float steer_ = 0;
    float rpm_ = 0;
    float shownSpeed_ = 0;
    std::shared_ptr<Impl> impl_;
};

}  // namespace sk
