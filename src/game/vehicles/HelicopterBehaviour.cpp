// The helicopter: the owner's flight, aim and fire, the remote copies' smoothing and rotors, the
// stream, getting in and out, hit sounds and ramming.
#include "game/vehicles/HelicopterBehaviour.h"

#include <algorithm>
#include <cmath>

#include "game/ui/Audio.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/vehicles/VehicleDetector.h"
#include "game/weapons/Bullet.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/input/Input.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Physics.h"
#include "platform/vehicles/HelicopterController.h"

namespace sk {

namespace {

// How far the view ray looks for an aim point.
constexpr float kAimDistance = 2000;

}  // namespace

// Runs one helicopter in two roles. On the owner's side localStep reads the input, finds the aim
// point and fires, and captureHeli packs the result into a HeliState. On the other copies
// applyHeli stores a received state and remoteStep glides toward it and replays the shots. The two
// sides share `IsShooting`, `CurrentWeapon` and `lastMousePos`: the owner writes them from input,
// a follower from the stream. The order of the fields below is the wire format, so a change to it
// has to reach all clients together.
void HelicopterBehaviour::serializeHeli(NetStream& stream, HeliState& s) {
    stream.Serialize(s.IsBeingDriven);
    stream.Serialize(s.position);
    stream.Serialize(s.velocity);
    stream.Serialize(s.rotation);
    stream.Serialize(s.IsShooting);
    stream.Serialize(s.CurrentWeapon);
    stream.Serialize(s.lastMousePos);
    stream.Serialize(s.mainRotorSpeed);
    stream.Serialize(s.tailRotorSpeed);
    stream.Serialize(s.teamName);
    stream.Serialize(s.Health);
}

// Checks a state before its values are used. Finiteness comes first because the later limits are
// plain comparisons, and a NaN compares false with everything: a NaN speed would pass the test
// against 1000.
bool HelicopterBehaviour::acceptHeli(const HeliState& s, std::string& reason) const {
    if (!finiteVector(s.position) || !finiteVector(s.velocity) || !finiteVector(s.lastMousePos))
        return reason = "a position, velocity or aim point is not finite", false;
    if (!inWorld(s.position) || !inWorld(s.lastMousePos))
        return reason = "a position is beyond the world's bounds", false;
    if (Vec3::Magnitude(s.velocity) > 1000) return reason = "the velocity is beyond any vehicle's", false;
    if (!unitRotation(s.rotation)) return reason = "the rotation is not a unit quaternion", false;
    // Both rotor speeds must lie in 0 to 100000; isfinite is needed as well, since a NaN is
    // neither below 0 nor above the limit.
    for (float r : {s.mainRotorSpeed, s.tailRotorSpeed})
        if (!std::isfinite(r) || r < 0 || r > 1e5f) return reason = "a rotor speed is out of range", false;
    return acceptWeaponTeamHealth(s.CurrentWeapon, s.teamName, s.Health, reason);
}

void HelicopterBehaviour::Deserialize(Fields& f) {
    VehicleBehaviour::Deserialize(f);
    readClips(f, "HitClips", HitClips);
}

void HelicopterBehaviour::Awake() {
    VehicleBehaviour::Awake();
    heli = GetComponent<HelicopterController>();
    if (!heli)
        log().error(str("HelicopterBehaviour: '", gameObject()->name,
                        "' has no HelicopterController; it cannot fly"));
}

bool HelicopterBehaviour::IsOnGround() const {
    float d = 0;
    if (HelicopterController* h = heli.get()) return h->groundDistance(0.25f, d);
    // Fallback without a controller: the ray starts 0.25 above the origin and is 0.5 long, so it
    // finds ground down to 0.25 below the origin.
    return physics().raycast(transform()->position() + Vec3::up * 0.25f, -Vec3::up, 0.5f);
}

Vector3 HelicopterBehaviour::exitPoint() const {
    const Transform* t = transform();
    const Vector3 pos = t->position();
    const Vector3 side = t->right();
    // The order is the preference: left, then right at 5 units, both sides again at 8, then 9
    // behind and last 6 in front.
    return firstFreeSpot({pos - side * 5.0f, pos + side * 5.0f, pos - side * 8.0f, pos + side * 8.0f,
                          pos - t->forward() * 9.0f, pos + t->forward() * 6.0f});
}

// The engine's sound source belongs to the controller; without either one this does nothing. It
// may be called at each step, because the isPlaying checks keep a running loop from starting over.
void HelicopterBehaviour::playAudio(bool on) {
    HelicopterController* h = heli.get();
    AudioSource* a = h ? h->engineAudio.get() : nullptr;
    if (!a) return;
    if (!on) {
        if (a->isPlaying()) a->Stop();
        return;
    }
    if (!a->isPlaying()) {
        a->loop = true;
        a->Play();
    }
}

void HelicopterBehaviour::localStep(float dt) {
    takeLocalControl();
    Rigidbody* body = r.get();
    HelicopterController* h = heli.get();
    if (h) {
        h->simulated = true;
        h->driverInput = IsBeingDriven;
    }
    // Without a pilot the sound, the trigger and the engine are switched off at each step, so
    // nothing stays on from the last flight.
    if (!IsBeingDriven) {
        playAudio(false);
        IsShooting = false;
        if (h) h->setEngineForce(0);
        // A parked helicopter stands still; one left in the air is left to the physics, and so is one
        // still dropping onto the ground (frozen at once, it would hang a hand's breadth above it).
        if (body && IsOnGround() && Vec3::Magnitude(body->velocity()) < kParkedSpeed)
            body->setConstraints(RigidbodyConstraints::FreezeAll);
        return;
    }
    EnterTimer += dt;
    // EnterVehicle sets the timer to 0, so an E in the first half second is ignored and one press
    // cannot both seat the pilot and throw him out.
    if (input().keyDown("e") && EnterTimer >= 0.5f) {
        ExitVehicle();
        return;
    }
    selectWeaponByKey();
    const VehicleWeaponSet* set = currentWeaponSet();
    if (!input().touchMouseButton(0) || !set) {
        IsShooting = false;
        return;
    }
    // The flag says that the trigger is held, not that a shot leaves in this step. It travels in
    // the stream, and the followers time their own shots by it.
    IsShooting = true;
    // Aiming comes before firing because fire turns the muzzles toward the point found here.
    aim();
    if (cooldownDone(dt, *set)) fire();
}

// Finds the point the pilot looks at and leaves it in `lastMousePos`. The ray starts at the
// detector's transform, or at the helicopter's own when the world has no detector.
void HelicopterBehaviour::aim() {
    const VehicleDetector* detector = VehicleDetector::instance.in(world()).get();
    const Transform* eye = detector ? detector->transform() : transform();
    const Rigidbody* own = r.get();
    // The view ray, past the helicopter's own colliders.
    Vector3 from = eye->position();
    const Vector3 dir = eye->forward();
    // At most four rays: each hit on the helicopter's own body starts the next ray just behind
    // that hit. Should all four end on its own body, the code after the loop decides, as if
    // nothing had been hit.
    for (int i = 0; i < 4; ++i) {
        RaycastHit hit;
        if (!physics().raycast(from, dir, hit, kAimDistance)) break;
        if (own && hit.rigidbody() == own) {
            // The small step forward keeps the next ray from starting exactly on the surface just
            // hit.
            from = hit.point + dir * 0.01f;
            continue;
        }
        lastMousePos = hit.point;
        haveAim_ = true;
        return;
    }
    // Looking at the sky: the last aim point holds; with none yet, a point far along the view (the first
    // shot does not fly at the world's origin).
    if (!haveAim_) {
        // Measured from the eye, not from the advanced ray start: an eye at (0, 50, 0) looking
        // along +z gives (0, 50, 2000).
        lastMousePos = eye->position() + dir * kAimDistance;
        haveAim_ = true;
    }
}

void HelicopterBehaviour::fire() {
    const VehicleWeaponSet* set = currentWeaponSet();
    if (!set) return;
    // One flash and one count for the whole salvo, however many muzzles the weapon has.
    startSequence(AnimateMuzzleFlash(), "muzzle flash");
    ++shotsFired;
    NetworkClient* net = world().findSystem<NetworkClient>();
    for (const auto& muzzle : set->ShootPos) {
        const Transform* m = muzzle.get();
        if (!m) continue;
        const Vector3 at = m->position();
        // Each muzzle gets its own rotation toward the shared aim point, so shots from muzzles set
        // apart converge there.
        const Quaternion look = aimFrom(*m, lastMousePos);
        // The flag cleared here is set again by localStep at its next run while the button is
        // held. Outside a room such a weapon flashes but launches nothing.
        if (set->InstantiateOverNetwork) {
            // Networked projectiles of the helicopter are not marked to deal damage.
            IsShooting = false;
            if (net && net->inRoom()) net->Instantiate(set->Projectile, at, look, 0);
            continue;
        }
        IsShooting = true;
        GameObject* shot = world().instantiate(set->Projectile, at, look);
        if (!set->clip.empty()) Audio::PlaySound(world(), set->clip, 0.5f, at);
        // Damage is switched on for the owner's bullet here; replay leaves its copies as they were
        // spawned, so a hit counts once and not once per client.
        if (shot)
            if (auto* b = shot->GetComponent<Bullet>()) {
                b->doDamage = true;
                b->sourceWeapon = set->Name;
            }
    }
}

// Follows the owner: the controller's simulation is off, and the transform is drawn toward the
// last received state.
void HelicopterBehaviour::remoteStep(float dt) {
    followStream();
    if (HelicopterController* h = heli.get()) {
        h->simulated = false;
        h->driverInput = false;
    }
    playAudio(IsBeingDriven);
    // The share of the remaining gap closed in this step: 0.1 at a dt of 0.02, and all of it from
    // 0.2 upward. Without the clamp a long frame would give a share above 1.
    const float k = std::clamp(5 * dt, 0.0f, 1.0f);
    Transform* t = transform();
    // Before a first state has arrived there is no target, and the helicopter stays where it was
    // placed.
    if (haveRemoteState_) {
        t->setPosition(Vec3::Lerp(t->position(), remotePos, k));
        if (!IsBeingDriven)
            if (Rigidbody* body = r.get()) body->setVelocity(remoteVel);
        t->setRotation(Quat::Lerp(t->rotation(), remoteRot, k));
    }
    // Single shots are not in the stream, just the held trigger and the weapon, so this copy
    // spaces the shots with its own cooldown.
    if (const VehicleWeaponSet* set = currentWeaponSet(); IsShooting && set && cooldownDone(dt, *set))
        replay();
}

// The follower's counterpart of fire. For a networked weapon it plays just the flash, since the
// projectile arrives as an object of its own.
void HelicopterBehaviour::replay() {
    const VehicleWeaponSet* set = currentWeaponSet();
    if (!set) return;
    if (!set->InstantiateOverNetwork)
        for (const auto& muzzle : set->ShootPos)
            if (const Transform* m = muzzle.get()) {
                // Look-alike bullets toward the owner's aim point; they deal no damage.
                world().instantiate(set->Projectile, m->position(), aimFrom(*m, lastMousePos));
                if (!set->clip.empty()) Audio::PlaySound(world(), set->clip, 0.5f, m->position());
            }
    startSequence(AnimateMuzzleFlash(), "muzzle flash");
}

void HelicopterBehaviour::EnterVehicle() {
    if (VehicleDetector* detector = VehicleDetector::instance.in(world()).get())
        detector->takeSeat(gameObject(), CameraMode::HelicopterChase);
    IsBeingDriven = true;
    EnterTimer = 0;
    timer = 0;
    // Forgets the aim of the previous flight, so that a new pilot looking at the sky does not fire
    // at an old target.
    haveAim_ = false;
    setSeatLayer(Physics::IgnoreRaycastLayer);
    playAudio(true);
    if (HelicopterController* h = heli.get())
        if (AudioSource* a = h->engineAudio.get()) a->pitch = 0;
}

void HelicopterBehaviour::setSeatLayer(int layer) {
    // Only the helicopter's own object: its colliders leave the view ray and the exit probes.
    gameObject()->layer = layer;
}

// Clears the engine force and the driver's input at once rather than leaving them to the next
// localStep.
void HelicopterBehaviour::stopDriving() {
    if (HelicopterController* h = heli.get()) {
        h->setEngineForce(0);
        h->driverInput = false;
    }
}

void HelicopterBehaviour::OnCollisionEnter(const Collision& collision) {
    // Every copy, flown or not, sounds the knock; an empty list is silent.
    if (!HitClips.empty()) {
        const int i = world().random().Range(0, static_cast<int>(HitClips.size()));
        // A collision that reports no contact points sounds at the helicopter's own position.
        const Vector3 at =
            collision.contacts.empty() ? transform()->position() : collision.contacts.front().point;
        Audio::PlaySound(world(), HitClips[static_cast<size_t>(i)], 1.0f, at);
        ++hitClipsPlayed;
    }
    // Runs with or without clips: the base class's share of the collision must not depend on the
    // sounds.
    VehicleBehaviour::OnCollisionEnter(collision);
}

// Parts that are absent leave defaults that acceptHeli's own checks let through: no body gives
// zero velocity, no controller gives rotor speeds of 0, and no VehicleDamage gives a health of
// 100.
HelicopterBehaviour::HeliState HelicopterBehaviour::captureHeli() const {
    HeliState s;
    s.IsBeingDriven = IsBeingDriven;
    s.position = transform()->position();
    s.velocity = r ? r->velocity() : Vector3(0);
    s.rotation = transform()->rotation();
    s.IsShooting = IsShooting;
    s.CurrentWeapon = CurrentWeapon;
    s.lastMousePos = lastMousePos;
    if (const HelicopterController* h = heli.get()) {
        s.mainRotorSpeed = h->MainRotorSpeed();
        s.tailRotorSpeed = h->TailRotorSpeed();
    }
    s.teamName = teamName;
    if (auto* d = GetComponent<VehicleDamage>()) s.Health = d->Health;
    return s;
}

// Passes its own four steps to the shared exchange. A field added to HeliState belongs in
// captureHeli, serializeHeli and applyHeli, and in acceptHeli if it has limits.
void HelicopterBehaviour::OnSerializeNetworkView(NetStream& stream, bool isWriting) {
    // A parked helicopter whose rotors stand and that has not moved repeats itself only now and then.
    exchangeState(stream, isWriting, "HelicopterBehaviour", lastSentHeli_, &HelicopterBehaviour::captureHeli,
                  &HelicopterBehaviour::serializeHeli, &HelicopterBehaviour::acceptHeli,
                  &HelicopterBehaviour::applyHeli);
}

// Position, velocity and rotation become targets for remoteStep, which avoids a jump at each
// message; the other values take effect at once.
void HelicopterBehaviour::applyHeli(const HeliState& s) {
    IsBeingDriven = s.IsBeingDriven;
    remotePos = s.position;
    remoteVel = s.velocity;
    remoteRot = s.rotation;
    IsShooting = s.IsShooting;
    CurrentWeapon = s.CurrentWeapon;
    lastMousePos = s.lastMousePos;
    if (HelicopterController* h = heli.get()) h->setRotorSpeeds(s.mainRotorSpeed, s.tailRotorSpeed);
    teamName = s.teamName;
    if (auto* d = GetComponent<VehicleDamage>()) d->TakeOwnerHealth(s.Health);
}

void HelicopterBehaviour::OnGUI() {
    VehicleDetector* detector = VehicleDetector::instance.in(world()).get();
    // The crosshair is for the client that owns the helicopter and whose detector is seated in
    // this very one.
    if (!isMine() || !IsBeingDriven || !detector || detector->CurrentVehicle.get() != gameObject()) return;
    const int w = display().width(), h = display().height();
    if (CrossHair.empty()) {
        GUI::Box(Rect(static_cast<float>(w / 2), static_cast<float>(h / 2), 1, 1), "");
        return;
    }
    // Drawn at its own size, exactly centred (the texture size table has none: 32 × 32).
    const int tw = 32, th = 32;
    // On a 1920 × 1080 display the corner is at (944, 524), which puts the middle of the texture
    // at (960, 540).
    GUI::DrawTexture(Rect(static_cast<float>(w / 2 - tw / 2), static_cast<float>(h / 2 - th / 2), tw, th),
                     CrossHair);
}

}  // namespace sk
