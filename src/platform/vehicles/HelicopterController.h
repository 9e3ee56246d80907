// HelicopterController: the flight model on a helicopter's Rigidbody. Lift is `EngineForce` along the
// body's up axis; the collective keys ask for a climb or a descent and the engine force follows at a
// fixed rate; pitch and roll are held at input × the greatest tilt by a spring-damper that levels the
// body with no input; the yaw keys turn it at a steady rate. The rotors run up while a pilot flies
// and run down without one; their speeds are read on the owner and written on the other copies, and
// the rotor objects and the engine sound's pitch follow them on every copy. Input is read and forces
// are applied only while `driverInput` is set (the owner's copy, flown) and the body moves freely.
#pragma once

#include <string>

#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

class Rigidbody;

class HelicopterController : public Component {
public:
    SK_COMPONENT(HelicopterController)

    // Tuning, template data under the same names.
    struct Tuning {
        float maxTilt = 28;              // degrees of pitch and roll at full stick
        float tiltStiffness = 16;        // 1/s²: how hard the body turns toward the wanted tilt
        float tiltDamping = 8;           // 1/s: angular drag on pitch and roll
        float yawSpeed = 80;             // degrees per second at full yaw
        float yawResponse = 5;           // 1/s: how fast the turn rate follows the keys (angular drag on yaw)
        float forwardSpeed = 30;         // units per second at full tilt (sets the horizontal drag)
        float climbSpeed = 7;            // units per second with the collective up
        float descentSpeed = 9;          // units per second with the collective down
        float verticalResponse = 3;      // 1/s: how fast the vertical speed follows the collective
        float bodyDrag = 0.05f;          // 1/s: vertical drag of the body itself (a dead engine falls freely)
        float maxLift = 1.8f;            // the greatest engine force, in multiples of the hover force
        float forceRate = 4;             // hover forces per second the engine force may change by
        float spoolUpTime = 5;           // seconds from a standing rotor to full speed
        float spinDownTime = 4;          // seconds from full speed to a standing rotor
        float landingHeight = 8;         // below this height over the ground, descents slow down...
        float landingSpeed = 1.0f;       // ...to this speed at touch-down
        float maxMainRotorSpeed = 1440;  // degrees per second at full speed
        float maxTailRotorSpeed = 3600;
        float minPitch = 0.5f;  // engine sound's pitch at a standing rotor...
        float maxPitch = 1.2f;  // ...and at full speed
        std::string collectiveUp = "space";
        std::string collectiveDown = "left shift";
        std::string yawLeft = "z";
        std::string yawRight = "x";
    };
    Tuning tuning;

    // Template data: "mainRotor" and "tailRotor" (object paths of the rotor transforms; the main rotor
    // turns about its up axis, the tail rotor about its right axis), "engineAudio" and the tuning.
    void Deserialize(Fields& f) override;

    Ref<Transform> mainRotor;
    Ref<Transform> tailRotor;
    Ref<AudioSource> engineAudio;

    // True while the pilot's keys fly this copy (the owner's, while driven). Without it the engine
    // force falls to 0 and the rotors run down.
    bool driverInput = false;
    // True on the copy that runs the flight (the owner's): it computes the engine force and the rotor
    // speeds. Other copies only show the rotor speeds they are given.
    bool simulated = true;

    // Lift along the body's up axis (newtons). The game sets 0 when the pilot leaves.
    float EngineForce() const { return engineForce_; }
    void setEngineForce(float force);
    // The force that holds a level helicopter in the air: mass × gravity.
    float hoverForce() const;

    // Rotor speeds in degrees per second: computed on the owner, written by the stream elsewhere.
    float MainRotorSpeed() const { return mainRotorSpeed_; }
    float TailRotorSpeed() const { return tailRotorSpeed_; }
    void setRotorSpeeds(float main, float tail);

    // Height of the origin over the ground below it (the helicopter's own colliders skipped), up to
    // `maxDistance`; returns false when nothing is found that close.
    bool groundDistance(float maxDistance, float& distance) const;
    // Degrees between the body's up axis and the world's.
    float tilt() const;

    void FixedUpdate() override;
    void LateUpdate() override;

private:
    Rigidbody* body() const;
    bool bodyFree() const;
    void fly(Rigidbody& rb, float dt);

    float engineForce_ = 0;
    float spool_ = 0;  // rotor speed, 0..1 of full
    float mainRotorSpeed_ = 0;
    float tailRotorSpeed_ = 0;
};

}  // namespace sk
