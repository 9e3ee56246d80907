// The helicopter's flight model: forces and torques on its Rigidbody in the fixed step, rotors and
// engine sound shown every frame.
#include "platform/vehicles/HelicopterController.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/vehicles/ControllerTuning.h"

namespace sk {

namespace {

constexpr float kDefaultGravity = 9.81f;
// Below this speed (units per second) a body gets no drag.
constexpr float kRestSpeed = 0.05f;

float keyAxis(const Input& input, const std::string& positive, const std::string& negative) {
    return (input.key(positive) ? 1.0f : 0.0f) - (input.key(negative) ? 1.0f : 0.0f);
}

// The rotation that turns `q` into `target`, as axis × angle (radians), the short way round.
Vector3 rotationError(const Quaternion& target, const Quaternion& q) {
    Quaternion e = target * Quat::Inverse(q);
    if (e.w < 0) e = -e;
    const Vector3 axis{e.x, e.y, e.z};
    const float s = Vec3::Magnitude(axis);
    if (s < 1e-7f) return Vec3::zero;
    const float angle = 2 * std::atan2(s, e.w);
    return axis * (angle / s);
}

}  // namespace

void HelicopterController::Deserialize(Fields& f) {
    f.getRef("mainRotor", mainRotor);
    f.getRef("tailRotor", tailRotor);
    f.getComponentRef("engineAudio", engineAudio);
    Tuning& t = tuning;
    tunePositive(f, "maxTilt", t.maxTilt);
    if (t.maxTilt >= 80) f.error("maxTilt", "must be below 80 degrees");
    tunePositive(f, "tiltStiffness", t.tiltStiffness);
    tuneNonNegative(f, "tiltDamping", t.tiltDamping);
    tuneNonNegative(f, "yawSpeed", t.yawSpeed);
    tunePositive(f, "yawResponse", t.yawResponse);
    tunePositive(f, "forwardSpeed", t.forwardSpeed);
    tuneNonNegative(f, "climbSpeed", t.climbSpeed);
    tuneNonNegative(f, "descentSpeed", t.descentSpeed);
    tunePositive(f, "verticalResponse", t.verticalResponse);
    tuneNonNegative(f, "bodyDrag", t.bodyDrag);
    tunePositive(f, "maxLift", t.maxLift);
    if (t.maxLift < 1) f.error("maxLift", "must be at least 1 (the hover force)");
    tunePositive(f, "forceRate", t.forceRate);
    tunePositive(f, "spoolUpTime", t.spoolUpTime);
    tunePositive(f, "spinDownTime", t.spinDownTime);
    tuneNonNegative(f, "landingHeight", t.landingHeight);
    tunePositive(f, "landingSpeed", t.landingSpeed);
    tuneNonNegative(f, "maxMainRotorSpeed", t.maxMainRotorSpeed);
    tuneNonNegative(f, "maxTailRotorSpeed", t.maxTailRotorSpeed);
    tunePositive(f, "minPitch", t.minPitch);
    tunePositive(f, "maxPitch", t.maxPitch);
    auto key = [&](const char* name, std::string& value) {
        std::string v;
        if (!f.get(name, v)) return;
        if (v.empty())
            f.error(name, "must name a key");
        else
            value = v;
    };
    key("collectiveUp", t.collectiveUp);
    key("collectiveDown", t.collectiveDown);
    key("yawLeft", t.yawLeft);
    key("yawRight", t.yawRight);
}

Rigidbody* HelicopterController::body() const {
    return GetComponent<Rigidbody>();
}

bool HelicopterController::bodyFree() const {
    const Rigidbody* rb = body();
    return rb && rb->isActiveAndEnabled() && !heldInPlace(*rb);
}

float HelicopterController::hoverForce() const {
    const Rigidbody* rb = body();
    if (!rb) return 0;
    float g = kDefaultGravity;
    if (const Physics* p = world().findSystem<Physics>()) g = std::abs(p->gravity().y);
    return rb->mass() * g;
}

void HelicopterController::setEngineForce(float force) {
    if (!std::isfinite(force)) return;
    engineForce_ = std::clamp(force, 0.0f, hoverForce() * tuning.maxLift);
}

void HelicopterController::setRotorSpeeds(float main, float tail) {
    if (!std::isfinite(main) || !std::isfinite(tail)) return;
    mainRotorSpeed_ = std::clamp(main, 0.0f, tuning.maxMainRotorSpeed);
    tailRotorSpeed_ = std::clamp(tail, 0.0f, tuning.maxTailRotorSpeed);
}

float HelicopterController::tilt() const {
    return Vec3::Angle(transform()->up(), Vec3::up);
}

bool HelicopterController::groundDistance(float maxDistance, float& distance) const {
    const Rigidbody* own = body();
    const Vector3 down = -Vec3::up;
    // A little above the origin, so that ground the skids rest on is found; the helicopter's own
    // colliders are stepped over.
    constexpr float kLift = 0.25f;
    Vector3 from = transform()->position() + Vec3::up * kLift;
    float travelled = 0;
    const float length = maxDistance + kLift;
    for (int i = 0; i < 8 && travelled < length; ++i) {
        RaycastHit hit;
        if (!physics().raycast(from, down, hit, length - travelled, Physics::AllLayers,
                               QueryTriggerInteraction::Ignore))
            return false;
        const bool mine = own && hit.rigidbody() == own;
        if (!mine) {
            distance = travelled + hit.distance - kLift;
            return true;
        }
        constexpr float kStep = 0.01f;
        travelled += hit.distance + kStep;
        from += down * (hit.distance + kStep);
    }
    return false;
}

void HelicopterController::FixedUpdate() {
    if (!simulated) {
        // A copy that becomes the owner's goes on from the rotor speed it was shown.
        spool_ = tuning.maxMainRotorSpeed > 0
                     ? std::clamp(mainRotorSpeed_ / tuning.maxMainRotorSpeed, 0.0f, 1.0f)
                     : 0;
        return;
    }
    const float dt = time().deltaTime;
    if (!(dt > 0)) return;
    Rigidbody* rb = body();
    const bool flying = driverInput && rb && bodyFree();
    const Tuning& t = tuning;
    // The rotors run up while a pilot flies and run down without one or when the engine gives nothing.
    if (flying)
        spool_ = std::min(1.0f, spool_ + dt / t.spoolUpTime);
    else
        spool_ = std::max(0.0f, spool_ - dt / t.spinDownTime);
    if (!driverInput) engineForce_ = 0;
    mainRotorSpeed_ = t.maxMainRotorSpeed * spool_;
    tailRotorSpeed_ = t.maxTailRotorSpeed * spool_;
    if (!rb || !bodyFree()) return;
    fly(*rb, dt);
}

void HelicopterController::fly(Rigidbody& rb, float dt) {
    const Tuning& t = tuning;
    const float hover = hoverForce();
    const float m = rb.mass();
    const float g = m > 0 ? hover / m : kDefaultGravity;
    const Vector3 up = transform()->up();
    const Vector3 v = rb.velocity();

    float pitchIn = 0, rollIn = 0, yawIn = 0, collective = 0;
    if (driverInput) {
        pitchIn = std::clamp(input().axis("Vertical"), -1.0f, 1.0f);
        rollIn = std::clamp(input().axis("Horizontal"), -1.0f, 1.0f);
        yawIn = keyAxis(input(), t.yawRight, t.yawLeft);
        collective = keyAxis(input(), t.collectiveUp, t.collectiveDown);
        if (pitchIn != 0 || rollIn != 0 || yawIn != 0 || collective != 0) rb.WakeUp();
    }

    // Engine force: the collective asks for a vertical speed (slower near the ground, so it sets down
    // softly), the engine force follows at a fixed rate within what the spinning rotor can give.
    if (driverInput) {
        float wanted = collective > 0 ? collective * t.climbSpeed : collective * t.descentSpeed;
        float height = 0;
        if (wanted < -t.landingSpeed && t.landingHeight > 0 && groundDistance(t.landingHeight, height)) {
            const float allowed =
                Mathf::Lerp(t.landingSpeed, t.descentSpeed, std::clamp(height / t.landingHeight, 0.0f, 1.0f));
            wanted = std::max(wanted, -allowed);
        }
        const float upright = std::max(Vec3::Dot(up, Vec3::up), 0.5f);
        const float accel = g + t.bodyDrag * v.y + t.verticalResponse * (wanted - v.y);
        const float target = std::clamp(m * accel / upright, 0.0f, hover * t.maxLift * spool_);
        engineForce_ = Mathf::MoveTowards(engineForce_, target, t.forceRate * hover * dt);
    }
    if (engineForce_ > 0) rb.AddForce(up * engineForce_);

    // Drag: horizontal drag sets the speed a full tilt reaches; the body's own drag acts upward/downward.
    // A body at rest gets none (a force would keep it from falling asleep).
    const float horizontalDrag = g * std::tan(t.maxTilt * Mathf::Deg2Rad) / t.forwardSpeed;
    if (Vec3::SqrMagnitude(v) > kRestSpeed * kRestSpeed)
        rb.AddForce(Vector3{-v.x * horizontalDrag, -v.y * t.bodyDrag, -v.z * horizontalDrag},
                    ForceMode::Acceleration);
    // Without a pilot nothing holds the attitude: it is left to the physics.
    if (!driverInput) return;

    // Attitude: pitch and roll toward input × the greatest tilt about the current heading; yaw rate
    // toward the keys.
    const Vector3 fwd = transform()->forward();
    const float heading = std::atan2(fwd.x, fwd.z) * Mathf::Rad2Deg;
    const Quaternion wantedRot = Quat::Euler(pitchIn * t.maxTilt, heading, -rollIn * t.maxTilt);
    Vector3 err = rotationError(wantedRot, transform()->rotation());
    err -= Vec3::up * Vec3::Dot(err, Vec3::up);
    const Vector3 w = rb.angularVelocity();
    const float yawRate = Vec3::Dot(w, Vec3::up);
    const Vector3 wLevel = w - Vec3::up * yawRate;
    const float wantedYaw = yawIn * t.yawSpeed * Mathf::Deg2Rad;
    const Vector3 alpha =
        err * t.tiltStiffness - wLevel * t.tiltDamping + Vec3::up * (t.yawResponse * (wantedYaw - yawRate));
    rb.AddTorque(alpha, ForceMode::Acceleration);
}

void HelicopterController::LateUpdate() {
    const float dt = time().deltaTime;
    if (Transform* r = mainRotor.get())
        r->localRotation = r->localRotation * Quat::AngleAxis(mainRotorSpeed_ * dt, Vec3::up);
    if (Transform* r = tailRotor.get())
        r->localRotation = r->localRotation * Quat::AngleAxis(tailRotorSpeed_ * dt, Vec3::right);
    if (AudioSource* a = engineAudio.get()) {
        const float run = tuning.maxMainRotorSpeed > 0 ? mainRotorSpeed_ / tuning.maxMainRotorSpeed : 0.0f;
        if (a->isPlaying()) a->pitch = Mathf::Lerp(tuning.minPitch, tuning.maxPitch, run);
    }
}

}  // namespace sk
