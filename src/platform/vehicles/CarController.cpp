// The car on Bullet's ray-cast vehicle: wheel rays on our caster, drive and brake forces from the
// driver's axes in the fixed step, and the wheels and engine sound shown every frame.
#include "platform/vehicles/CarController.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <cmath>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsConvert.h"
#include "platform/physics/PhysicsEngine.h"
#include "platform/physics/VehicleRaycaster.h"
#include "platform/vehicles/ControllerTuning.h"

namespace sk {

using physics::toBt;
using physics::toSk;

namespace {

// A ray-cast vehicle that does no work while its chassis sleeps: a parked car costs nothing until a
// force, a contact or the driver wakes it.
class SleepyVehicle : public btRaycastVehicle {
public:
    using btRaycastVehicle::btRaycastVehicle;
    // While the chassis sleeps, no wheel rays are cast and no wheel impulses applied, so contact
    // and spin keep the values of the last active step.
    void updateAction(btCollisionWorld* world, btScalar step) override {
        if (!getRigidBody()->isActive()) return;
        btRaycastVehicle::updateAction(world, step);
    }
};

}  // namespace

// Keeps the Bullet objects out of the header. The vehicle holds plain pointers to the caster and
// the chassis, so both must outlive it; members are destroyed in reverse order, which takes the
// vehicle before the caster.
struct CarController::Impl {
    physics::Engine* engine = nullptr;
    // Not owned. FixedUpdate compares it with the engine's current body to notice that the body
    // was rebuilt.
    btRigidBody* chassis = nullptr;
    std::unique_ptr<physics::VehicleRaycaster> caster;
    std::unique_ptr<SleepyVehicle> vehicle;
    btRaycastVehicle::btVehicleTuning tuning;
};

void CarController::Deserialize(Fields& f) {
    // The order matches the Wheel enum. The same index is used for restLocal_, wheelLocalRot_ and
    // Bullet's wheels, so it must stay the same everywhere.
    static constexpr const char* kWheelKeys[4] = {"wheelFrontLeft", "wheelFrontRight", "wheelRearLeft",
                                                  "wheelRearRight"};
    for (size_t i = 0; i < 4; ++i)
        f.getRef(kWheelKeys[i], wheels[i]);
    f.getRef("audioHolder", audioHolder);
    f.getComponentRef("engineAudio", engineAudio);
    readClip(f, "starterClip", starterClip);
    Tuning& t = tuning;
    tunePositive(f, "wheelRadius", t.wheelRadius);
    tunePositive(f, "suspensionRestLength", t.suspensionRestLength);
    tunePositive(f, "suspensionStiffness", t.suspensionStiffness);
    tuneNonNegative(f, "dampingCompression", t.dampingCompression);
    tuneNonNegative(f, "dampingRelaxation", t.dampingRelaxation);
    tunePositive(f, "frictionSlip", t.frictionSlip);
    tuneNonNegative(f, "rollInfluence", t.rollInfluence);
    tuneNonNegative(f, "maxEngineForce", t.maxEngineForce);
    tuneNonNegative(f, "reverseEngineForce", t.reverseEngineForce);
    tuneNonNegative(f, "maxBrakeForce", t.maxBrakeForce);
    tuneNonNegative(f, "idleBrakeForce", t.idleBrakeForce);
    tunePositive(f, "topSpeed", t.topSpeed);
    tunePositive(f, "reverseSpeed", t.reverseSpeed);
    tuneNonNegative(f, "maxSteerAngle", t.maxSteerAngle);
    tuneNonNegative(f, "highSpeedSteerAngle", t.highSpeedSteerAngle);
    tunePositive(f, "steerSpeed", t.steerSpeed);
    f.get("rearWheelDrive", t.rearWheelDrive);
    f.get("frontWheelDrive", t.frontWheelDrive);
    tuneNonNegative(f, "startDuration", t.startDuration);
    tunePositive(f, "idleRpm", t.idleRpm);
    tunePositive(f, "maxRpm", t.maxRpm);
    tunePositive(f, "minPitch", t.minPitch);
    tunePositive(f, "maxPitch", t.maxPitch);
    // Compares the values after reading, defaults included: an idleRpm of 7000 given alone is
    // reported against the default maxRpm of 6000.
    if (t.maxRpm < t.idleRpm) f.error("maxRpm", "must not be below idleRpm");
}

Rigidbody* CarController::body() const {
    return GetComponent<Rigidbody>();
}

void CarController::Awake() {
    impl_ = std::make_shared<Impl>();
    const Transform* car = transform();
    const Quaternion inverse = Quat::Inverse(car->rotation());
    for (size_t i = 0; i < 4; ++i) {
        if (Transform* w = wheels[i].get()) {
            // Stores the wheel centre with the car's position and rotation taken out. A car at
            // (10, 0, 5) facing +x with a wheel at (12, 0, 5) gives (0, 0, 2), two units ahead.
            restLocal_[i] = inverse * (w->position() - car->position());
            wheelLocalRot_[i] = inverse * w->rotation();
        } else {
            log().error(str("CarController: '", gameObject()->name, "' misses wheel ", i,
                            " (front left, front right, rear left, rear right); the car cannot drive"));
        }
    }
}

void CarController::OnDisable() {
    detach();
}

void CarController::OnDestroy() {
    detach();
}

bool CarController::simulating() const {
    return impl_ && impl_->vehicle != nullptr;
}

bool CarController::wheelGrounded(int wheel) const {
    if (!simulating() || wheel < 0 || wheel >= impl_->vehicle->getNumWheels()) return false;
    return impl_->vehicle->getWheelInfo(wheel).m_raycastInfo.m_isInContact;
}

float CarController::wheelSpin(int wheel) const {
    if (!simulating() || wheel < 0 || wheel >= impl_->vehicle->getNumWheels()) return 0;
    return impl_->vehicle->getWheelInfo(wheel).m_rotation;
}

// Builds the vehicle from the current tuning. When the body, the physics, a wheel or the Bullet
// body is missing it returns with nothing changed, and FixedUpdate tries again on the next step.
void CarController::attach() {
    Rigidbody* rb = body();
    Physics* physics = world().findSystem<Physics>();
    if (!rb || !physics) return;
    for (auto& w : wheels)
        if (!w) return;
    physics::Engine& engine = physics->engine();
    btRigidBody* chassis = engine.bulletBody(*rb);
    if (!chassis) return;
    Impl& m = *impl_;
    m.engine = &engine;
    m.chassis = chassis;
    m.tuning.m_suspensionStiffness = tuning.suspensionStiffness;
    m.tuning.m_suspensionCompression = tuning.dampingCompression;
    m.tuning.m_suspensionDamping = tuning.dampingRelaxation;
    m.tuning.m_frictionSlip = tuning.frictionSlip;
    // Bullet takes this travel in centimetres, so the factor 150 allows one and a half rest
    // lengths: 0.35 units gives 52.5 cm.
    m.tuning.m_maxSuspensionTravelCm = tuning.suspensionRestLength * 150;
    // Caps the spring force of each wheel in proportion to the mass; a mass of 1000 gives 40000.
    m.tuning.m_maxSuspensionForce = rb->mass() * 40;
    m.caster = std::make_unique<physics::VehicleRaycaster>(engine, *rb);
    m.vehicle = std::make_unique<SleepyVehicle>(m.tuning, chassis, m.caster.get());
    // Axis numbers for right, up and forward: x, y and z.
    m.vehicle->setCoordinateSystem(0, 1, 2);
    // Wheels hang from points relative to the body's centre of mass, where Bullet keeps the chassis.
    const Vector3 com = rb->centerOfMass();
    for (size_t i = 0; i < 4; ++i) {
        // Bullet measures the suspension downward from its upper mount, while restLocal_ holds the
        // wheel centre, so the mount is raised by the rest length. A centre at height 0.4 with the
        // centre of mass at 0.5 and a rest length of 0.35 gives 0.25.
        const Vector3 top = restLocal_[i] - com + Vec3::up * tuning.suspensionRestLength;
        btWheelInfo& w = m.vehicle->addWheel(toBt(top), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                             tuning.suspensionRestLength, tuning.wheelRadius, m.tuning,
                                             i == FrontLeft || i == FrontRight);
        w.m_rollInfluence = tuning.rollInfluence;
    }
    // From here on the Bullet world holds a plain pointer to the vehicle and calls it during
    // stepping, so detach must remove it before the vehicle is destroyed.
    engine.bullet().addAction(m.vehicle.get());
    // A sleeping chassis would make SleepyVehicle skip its update, and the new wheels would not
    // carry the car.
    chassis->activate(true);
}

// May be called repeatedly: OnDisable, OnDestroy and FixedUpdate all use it, and without a vehicle
// it does nothing. The engine flag and the steering angle are kept for a later attach.
void CarController::detach() {
    if (!impl_ || !impl_->vehicle) return;
    // The world's physics may already be gone when the whole world shuts down.
    if (world().findSystem<Physics>() && impl_->engine)
        impl_->engine->bullet().removeAction(impl_->vehicle.get());
    // The vehicle goes first because it still points to the caster.
    impl_->vehicle.reset();
    impl_->caster.reset();
    impl_->chassis = nullptr;
}

float CarController::forwardSpeed() const {
    if (!simulating()) return shownSpeed_;
    const Rigidbody* rb = body();
    return rb ? Vec3::Dot(rb->velocity(), transform()->forward()) : 0;
}

// Turning the flag on here plays no starter: startEndsAt_ is 0 unless StartEngine set it, so
// starting() is false and LateUpdate goes straight to the engine loop.
void CarController::setEngineRunning(bool on) {
    if (on == engineRunning_) return;
    engineRunning_ = on;
    if (!on) {
        // Cancels a start under way, so that a later setEngineRunning(true) does not wait for the
        // old start time.
        startEndsAt_ = 0;
        if (AudioSource* a = engineAudio.get()) a->Stop();
        startedAudio_ = false;
    }
}

// Begins the sequence anew even when the engine already runs. Started at time 10 with a
// startDuration of 1.2, the car gets no throttle until 11.2.
void CarController::StartEngine() {
    engineRunning_ = true;
    startEndsAt_ = time().time + tuning.startDuration;
    startedAudio_ = false;
    if (AudioSource* a = engineAudio.get()) {
        a->Stop();
        if (!starterClip.empty()) a->PlayOneShot(starterClip);
    }
}

bool CarController::starting() const {
    return engineRunning_ && time().time < startEndsAt_;
}

void CarController::FixedUpdate() {
    Rigidbody* rb = body();
    const bool free = rb && rb->isActiveAndEnabled() && !heldInPlace(*rb);
    // Comes before the attach check so that a rebuilt body gets new wheels within the same step
    // instead of leaving the vehicle on the old chassis.
    if (free && simulating() && impl_->chassis != impl_->engine->bulletBody(*rb)) detach();  // body rebuilt
    if (free && !simulating()) attach();
    if (!free && simulating()) detach();
    if (!simulating()) return;
    drive(time().deltaTime);
}

void CarController::drive(float dt) {
    Rigidbody& rb = *body();
    btRaycastVehicle& v = *impl_->vehicle;
    const Tuning& t = tuning;
    const float speed = forwardSpeed();
    // While the starter plays, the throttle counts as 0, so the car is held by the idle brake.
    // Steering below needs only driverInput and works with the engine off.
    const bool canDrive = driverInput && engineRunning_ && !starting();
    const float throttle = canDrive ? std::clamp(input().axis("Vertical"), -1.0f, 1.0f) : 0.0f;
    const float turn = driverInput ? std::clamp(input().axis("Horizontal"), -1.0f, 1.0f) : 0.0f;
    // A force or the driver's hand always wakes the car: Bullet would leave a sleeping chassis asleep.
    if (throttle != 0 || turn != 0) rb.WakeUp();

    float engine = 0;
    // A per-wheel value that is multiplied by dt further down: 120 at a step of 0.02 s becomes an
    // impulse limit of 2.4.
    float brake = 0;
    const float s = std::abs(speed);
    if (throttle > 0) {
        // A pedal pressed against the motion brakes first. Within 0.5 units per second of
        // standstill it drives instead, so the car can change direction without stopping exactly.
        if (speed < -0.5f) {
            brake = t.maxBrakeForce * throttle;
        } else {
            // Pull falls off with speed and fades out over the last tenth below top speed.
            const float pull = 1 - 0.5f * std::clamp(speed / t.topSpeed, 0.0f, 1.0f);
            // With the defaults at speed 24 and full throttle, pull is 0.52 and fade is 1 / 2.5 =
            // 0.4, so each driven wheel gets 4000 * 0.52 * 0.4 = 832. At top speed or above the
            // force is 0.
            const float fade = std::clamp((t.topSpeed - speed) / (0.1f * t.topSpeed), 0.0f, 1.0f);
            engine = t.maxEngineForce * throttle * pull * fade;
        }
    } else if (throttle < 0) {
        if (speed > 0.5f) {
            brake = t.maxBrakeForce * -throttle;
        } else {
            // Speed is negative in reverse, so the sum is what remains to the limit. With the
            // defaults at -7.6, fade is 0.4 / 0.8 = 0.5, and full pedal gives -1250 per driven
            // wheel.
            const float fade = std::clamp((t.reverseSpeed + speed) / (0.1f * t.reverseSpeed), 0.0f, 1.0f);
            engine = -t.reverseEngineForce * -throttle * fade;
        }
    } else {
        // Nobody at the wheel: the parking brake holds the car; a driver off the pedal rolls out slowly.
        brake = driverInput ? t.idleBrakeForce : t.maxBrakeForce;
    }

    // The steering range shrinks with speed in either direction: with the defaults, 30 degrees at
    // rest becomes 20 at 12.5 units per second.
    const float steerLimit = Mathf::Lerp(t.maxSteerAngle, t.highSpeedSteerAngle, s / t.topSpeed);
    // The angle moves at a limited rate, 2.4 degrees per 0.02 s step by default, and returns to
    // the centre at the same rate when the input is released.
    steer_ = Mathf::MoveTowards(steer_, turn * steerLimit, t.steerSpeed * dt);
    const float steerRad = steer_ * Mathf::Deg2Rad;
    for (int i = 0; i < v.getNumWheels(); ++i) {
        const bool front = i == FrontLeft || i == FrontRight;
        const bool driven = front ? t.frontWheelDrive : t.rearWheelDrive;
        // Bullet keeps the last force set on a wheel, so undriven wheels are given 0 explicitly
        // and every wheel is written on each step.
        v.applyEngineForce(driven ? engine : 0, i);
        // Bullet takes the brake as the most impulse one step may spend stopping the wheel.
        v.setBrake(brake * dt, i);
        v.setSteeringValue(front ? steerRad : 0, i);
    }
}

void CarController::placeWheels() {
    btRaycastVehicle& v = *impl_->vehicle;
    const Quaternion car = transform()->rotation();
    for (int i = 0; i < v.getNumWheels(); ++i) {
        Transform* w = wheels[static_cast<size_t>(i)].get();
        // attach requires all four wheels, but a wheel object may disappear afterwards; the others
        // are still placed.
        if (!w) continue;
        // Bullet clears the contact flag while it places a wheel; the flag belongs to the last step.
        const bool contact = v.getWheelInfo(i).m_raycastInfo.m_isInContact;
        // With true, Bullet starts from the chassis motion state when there is one, the pose meant
        // for display, rather than from the last physics step.
        v.updateWheelTransform(i, true);
        btWheelInfo& info = v.getWheelInfo(i);
        info.m_raycastInfo.m_isInContact = contact;
        w->setPosition(toSk(info.m_worldTransform.getOrigin()));
        // Spin: the distance rolled over the radius, about the axle; the front pair also shows the steer.
        const bool front = i == FrontLeft || i == FrontRight;
        // The rotations apply from right to left: the wheel's own rest rotation, the spin about
        // the axle, the steer, then the car. Swapping spin and steer would roll a steered wheel
        // about the unsteered axle.
        w->setRotation(car * Quat::AngleAxis(front ? steer_ : 0, Vec3::up) *
                       Quat::AngleAxis(info.m_rotation * Mathf::Rad2Deg, Vec3::right) *
                       wheelLocalRot_[static_cast<size_t>(i)]);
    }
}

void CarController::LateUpdate() {
    if (simulating()) placeWheels();
    const Tuning& t = tuning;
    // Revs follow the road speed, with a blip of throttle at standstill.
    const float s = std::abs(forwardSpeed());
    float load = std::clamp(s / t.topSpeed, 0.0f, 1.0f);
    // The larger of the two loads wins, so the throttle matters only at low speed. Full pedal at
    // standstill gives 0.3, which is 800 + 0.3 * 5200 = 2360 rpm with the defaults.
    if (driverInput && engineRunning_) load = std::max(load, 0.3f * std::abs(input().axis("Vertical")));
    // Revs read 0 while the engine is off or the starter still plays.
    rpm_ = engineRunning_ && !starting() ? Mathf::Lerp(t.idleRpm, t.maxRpm, load) : 0.0f;
    AudioSource* a = engineAudio.get();
    if (!a) return;
    if (engineRunning_ && !starting()) {
        // The flag forces one Play after each start, whatever isPlaying reports at that moment;
        // the isPlaying test brings the loop back if it stops later.
        if (!startedAudio_ || !a->isPlaying()) {
            a->loop = true;
            a->Play();
            startedAudio_ = true;
        }
        // Pitch follows the position of the revs between idle and maximum: 2360 rpm is 0.3 of the
        // range, giving 0.6 + 0.3 * 1.4 = 1.02 with the defaults.
        a->pitch = Mathf::Lerp(t.minPitch, t.maxPitch, Mathf::InverseLerp(t.idleRpm, t.maxRpm, rpm_));
    }
}

}  // namespace sk
