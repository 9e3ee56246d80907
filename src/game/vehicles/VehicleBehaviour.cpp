// The ground vehicle: the owner's drive, aim and fire, the remote copies' smoothing, the stream,
// entering and leaving, and ramming.
#include "game/vehicles/VehicleBehaviour.h"

#include <algorithm>
#include <cmath>

#include "game/match/GameModes.h"
#include "game/match/MatchKeys.h"
#include "game/match/PlayerTeam.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerNetworkController.h"
#include "game/ui/Audio.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/vehicles/VehicleDetector.h"
#include "game/vehicles/VehicleSpawn.h"
#include "game/weapons/AmmoDisplay.h"
#include "game/weapons/Bullet.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Renderer.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/input/Input.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Physics.h"
#include "platform/vehicles/CarController.h"

namespace sk {

namespace {

// Clamping t keeps the result between the two rotations, so a long frame can't swing a part past
// its target.
Quaternion blend(const Quaternion& from, const Quaternion& to, float t) {
    return Quat::Lerp(from, to, std::clamp(t, 0.0f, 1.0f));
}

}  // namespace

// The same calls write on the owner and read on a follower, so this order is the layout of a tick.
// Adding, removing or moving a field changes both directions at once, and both ends must run the
// same list.
void VehicleBehaviour::serializeState(NetStream& stream, StreamState& s) {
    stream.Serialize(s.IsBeingDriven);
    stream.Serialize(s.position);
    stream.Serialize(s.velocity);
    stream.Serialize(s.rotation);
    stream.Serialize(s.turretRotation);
    for (auto& w : s.wheels)
        stream.Serialize(w);
    stream.Serialize(s.IsShooting);
    stream.Serialize(s.CurrentWeapon);
    stream.Serialize(s.engineRunning);
    stream.Serialize(s.teamName);
    stream.Serialize(s.Health);
}

// One NaN or infinite component is enough to fail the vector.
bool VehicleBehaviour::finiteVector(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The squared length only has to lie between 0.5 and 1.5, so rounding drift passes. An all-zero
// quaternion gives 0 and fails, and so does (1, 1, 0, 0), which gives 2.
bool VehicleBehaviour::unitRotation(const Quaternion& q) {
    if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
        return false;
    const float n = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    return n > 0.5f && n < 1.5f;
}

// The limit applies to each axis on its own and includes the bound itself. A NaN fails as well,
// because every comparison with it is false.
bool VehicleBehaviour::inWorld(const Vector3& v) {
    return std::abs(v.x) <= kWorldBound && std::abs(v.y) <= kWorldBound && std::abs(v.z) <= kWorldBound;
}

bool VehicleBehaviour::acceptWeaponTeamHealth(int weapon, const std::string& team, float health,
                                              std::string& reason) const {
    const int weapons = static_cast<int>(Weapons.size());
    // With three weapon sets the indices 0 to 2 pass. With none, only 0 passes, because an unarmed
    // vehicle streams the default CurrentWeapon. The comma in each return stores the reason first
    // and then yields false.
    if (weapon < 0 || (weapons > 0 ? weapon >= weapons : weapon != 0))
        return reason = str("weapon ", weapon, " does not exist"), false;
    if (team.size() > 64) return reason = "the team name is too long", false;
    if (!std::isfinite(health)) return reason = "the health is not finite", false;
    return true;
}

// Stops at the first failed check, so the reason names one problem even when a tick has several.
bool VehicleBehaviour::acceptState(const StreamState& s, std::string& reason) const {
    if (!finiteVector(s.position) || !finiteVector(s.velocity))
        return reason = "a position or velocity is not finite", false;
    if (!inWorld(s.position)) return reason = "the position is beyond the world's bounds", false;
    // The finite check above has to come first: a NaN magnitude is not greater than 1000 and would
    // slip through here.
    if (Vec3::Magnitude(s.velocity) > 1000) return reason = "the velocity is beyond any vehicle's", false;
    if (!unitRotation(s.rotation) || !unitRotation(s.turretRotation))
        return reason = "a rotation is not a unit quaternion", false;
    for (const auto& w : s.wheels)
        if (!unitRotation(w)) return reason = "a wheel rotation is not a unit quaternion", false;
    return acceptWeaponTeamHealth(s.CurrentWeapon, s.teamName, s.Health, reason);
}

void VehicleBehaviour::Deserialize(Fields& f) {
    f.getRef("turret", turret);
    std::string kindName;
    // Only the name comes from the template; Start fills in the kind's actor.
    if (f.get("kind", kindName)) kind.name = kindName;
    f.get("MaxAudioVolume", MaxAudioVolume);
    f.get("CrossHair", CrossHair);
    f.get("RamDamagePerSpeed", RamDamagePerSpeed);
    f.getComponentRef("ModelRenderer", ModelRenderer);
    // Each record keeps its own address while its object paths are resolved.
    Weapons.resize(f.arraySize("Weapons"));
    for (size_t i = 0; i < Weapons.size(); ++i) {
        Fields w = f.element("Weapons", i);
        Weapons[i].read(w);
    }
}

void VehicleBehaviour::Awake() {
    r = GetComponent<Rigidbody>();
    controller = GetComponent<CarController>();
    // captureState, applyState and both step methods index wheels 0 to 3 without a size check, so
    // the list must hold four entries before any of them runs.
    WheelQuaternions.assign(4, Quaternion{1, 0, 0, 0});
    rpc("NetStartEngine", &VehicleBehaviour::NetStartEngine);
    onMessage("ReleaseDriver", &VehicleBehaviour::releaseSeat);
    remotePos = transform()->position();
    remoteRot = transform()->rotation();
}

void VehicleBehaviour::Start() {
    // With no weapon sets the index becomes -1, which currentWeaponSet turns into null, so nothing
    // can be fired.
    CurWeapon = Weapons.empty() ? -1 : 0;
    kind.actor = gameObject();
    VehicleSpawn::adopt(*this);
}

void VehicleBehaviour::OnDestroy() {
    // The local player still inside (a destroyed or removed vehicle) gets out first.
    if (VehicleDetector* d = VehicleDetector::instance.in(world()).get();
        d && d->CurrentVehicle.get() == gameObject())
        d->CurrentVehicle = Ref<GameObject>();
}

NetworkView* VehicleBehaviour::view() const {
    return GetComponent<NetworkView>();
}

// A vehicle without a network view counts as ours, so it runs the owner's step.
bool VehicleBehaviour::isMine() const {
    NetworkView* v = view();
    return !v || v->isMine();
}

// Null means that no set is selected. The pointer refers into Weapons, so don't hold it across a
// change to that list.
const VehicleWeaponSet* VehicleBehaviour::currentWeaponSet() const {
    if (CurWeapon < 0 || CurWeapon >= static_cast<int>(Weapons.size())) return nullptr;
    return &Weapons[static_cast<size_t>(CurWeapon)];
}

// Ownership is looked up again each frame, so a hand-over switches the step on the next Update.
// The wasRemote_ flag tells localStep that such a switch has happened.
void VehicleBehaviour::Update() {
    const float dt = time().deltaTime;
    if (isMine())
        localStep(dt);
    else
        remoteStep(dt);
}

void VehicleBehaviour::FixedUpdate() {
    // OnCollisionEnter works out ramming damage from this value, so it is stored on every fixed
    // step, even when there is no controller.
    if (Rigidbody* body = r.get()) preStepVelocity_ = body->velocity();
    CarController* car = controller.get();
    if (!car) return;
    // Caps the sources on the holder's direct children again each fixed step, so a volume raised
    // elsewhere comes back down to MaxAudioVolume.
    if (GameObject* holder = car->audioHolder.get())
        for (Transform* child : holder->transform()->children())
            if (auto* a = child->gameObject()->GetComponent<AudioSource>())
                a->volume = std::clamp(a->volume, 0.0f, MaxAudioVolume);
}

void VehicleBehaviour::takeOverFromStream() {
    // The copy that becomes ours starts where the last owner last had it, moving as it moved, so the
    // car neither jumps back to the smoothed pose nor stops dead.
    if (haveRemoteState_) {
        transform()->setPosition(remotePos);
        transform()->setRotation(remoteRot);
    }
    // Undoes the FreezeAll that followStream applies on every remote step, and wakes the body so
    // that physics moves it again. Without an accepted tick there is no known velocity to hand on,
    // so the body keeps its own.
    if (Rigidbody* body = r.get()) {
        body->setConstraints(RigidbodyConstraints::None);
        if (haveRemoteState_) body->setVelocity(remoteVel);
        body->WakeUp();
    }
}

VehicleDetector* VehicleBehaviour::takeLocalControl() {
    // The flag starts out true, so the first owned step of a new vehicle comes through here too.
    // With no tick received yet, takeOverFromStream then leaves its pose alone.
    if (wasRemote_) {
        wasRemote_ = false;
        takeOverFromStream();
    }
    if (Rigidbody* body = r.get()) body->setConstraints(RigidbodyConstraints::None);
    // A vehicle that came to us with nobody of ours inside (its driver left or dropped) stands idle: it
    // is driven only by a local player who entered it here.
    VehicleDetector* detector = VehicleDetector::instance.in(world()).get();
    const bool seatedHere = detector && detector->CurrentVehicle.get() == gameObject();
    if (IsBeingDriven && !seatedHere) {
        IsBeingDriven = false;
        IsShooting = false;
    }
    return detector;
}

void VehicleBehaviour::selectWeaponByKey() {
    for (size_t i = 0; i < Weapons.size() && i < 9; ++i) {
        // Key "1" picks index 0. Both indices must change together: CurWeapon is what this copy
        // fires with, while CurrentWeapon is what the stream carries.
        if (input().keyDown(str(i + 1)) && static_cast<int>(i) != CurrentWeapon) {
            CurWeapon = static_cast<int>(i);
            CurrentWeapon = static_cast<int>(i);
        }
    }
}

// Time counts only while a caller asks, which both steps do only during firing. With a cooldown of
// 0.5 and frames of 0.2, the timer reaches 0.2, 0.4 and 0.6, then a shot is due. The extra 0.1 is
// dropped, so a call never yields more than one shot.
bool VehicleBehaviour::cooldownDone(float dt, const VehicleWeaponSet& set) {
    timer += dt;
    if (timer < set.Cooldown) return false;
    timer = 0;
    return true;
}

Quaternion VehicleBehaviour::aimFrom(const Transform& m, const Vector3& target) {
    const Vector3 aim = target - m.position();
    // A direction of almost zero length has no rotation. The limit is on the squared length, so it
    // is reached at 0.001 units from the muzzle.
    return Vec3::SqrMagnitude(aim) > 1e-6f ? Quat::LookRotation(aim) : m.rotation();
}

void VehicleBehaviour::localStep(float dt) {
    // Must run first: it may clear IsBeingDriven, which everything below depends on.
    VehicleDetector* detector = takeLocalControl();
    CarController* car = controller.get();
    if (car) car->driverInput = IsBeingDriven;
    // Beyond this check the detector can't be null, because takeLocalControl leaves IsBeingDriven
    // set only when a detector is seated in this vehicle.
    if (!IsBeingDriven) {
        if (car) car->setEngineRunning(false);
        IsShooting = false;
        return;
    }
    EnterTimer += dt;
    // EnterVehicle sets the timer to zero, so E is ignored for the first half second in the seat.
    if (input().keyDown("e") && EnterTimer >= 0.5f) {
        ExitVehicle();
        return;
    }

    // The driver's view: the chase camera the detector carries.
    const Transform* eye = detector->transform();
    RaycastHit hit;
    if (physics().raycast(eye->position(), eye->forward(), hit)) {
        // The aim point lies one unit below the spot the view ray hits. When the ray hits nothing
        // the old point stays, but CanShoot blocks firing at it.
        lastHitPoint = hit.point - Vec3::up;
        CanShoot = true;
    } else {
        CanShoot = false;
    }
    if (Transform* t = turret.get()) {
        const Vector3 e = eye->eulerAngles();
        // The view's pitch is replaced by 0, so the turret turns with the camera but does not tip
        // up or down with it.
        t->setRotation(Quat::Euler(0, e.y, e.z));
    }
    // Stored for captureState, which sends these rotations to the followers.
    if (car)
        for (size_t i = 0; i < 4; ++i)
            if (Transform* w = car->wheels[i].get()) WheelQuaternions[i] = w->rotation();

    // Runs before the firing code so that a newly chosen weapon is used in this same frame.
    selectWeaponByKey();

    const VehicleWeaponSet* set = currentWeaponSet();
    if (set && CanShoot && input().touchMouseButton(0)) {
        // While the trigger is held between shots, IsShooting keeps its value. Followers therefore
        // see continuous fire and time their own shots with the same cooldown.
        if (cooldownDone(dt, *set)) fireLocal();
    } else {
        IsShooting = false;
    }
}

// The caller must have checked that a weapon set is selected, because the pointer is dereferenced
// at once.
void VehicleBehaviour::fireLocal() {
    const VehicleWeaponSet& set = *currentWeaponSet();
    startSequence(AnimateMuzzleFlash(), "muzzle flash");
    ++shotsFired;
    NetworkClient* net = world().findSystem<NetworkClient>();
    for (const auto& muzzle : set.ShootPos) {
        const Transform* m = muzzle.get();
        if (!m) continue;
        const Vector3 at = m->position();
        // Each muzzle aims at the same point, so shots from muzzles set apart converge on it.
        const Quaternion look = aimFrom(*m, lastHitPoint);
        GameObject* shot = nullptr;
        if (set.InstantiateOverNetwork) {
            // The projectile itself appears on the other clients, so the flag stays off; otherwise
            // followers would also run replayShot. Outside a room nothing is spawned in this mode.
            IsShooting = false;
            if (net && net->inRoom()) shot = net->Instantiate(set.Projectile, at, look, 0);
        } else {
            // This shot exists only here. The streamed flag makes followers create their own
            // look-alikes.
            IsShooting = true;
            shot = world().instantiate(set.Projectile, at, look);
            if (!set.clip.empty()) Audio::PlaySound(world(), set.clip, 0.5f, at);
        }
        if (shot)
            if (auto* b = shot->GetComponent<Bullet>()) {
                // Marked on the firing client's object alone; replayShot leaves its bullets
                // unmarked, so a shot does not count once per client.
                b->doDamage = true;
                b->sourceWeapon = set.Name;
            }
    }
}

void VehicleBehaviour::followStream() {
    wasRemote_ = true;
    // Our player sat in it when another client took it over: he gets out rather than ride a vehicle he
    // cannot drive.
    if (VehicleDetector* d = VehicleDetector::instance.in(world()).get();
        d && d->CurrentVehicle.get() == gameObject())
        ExitVehicle();
    // The stream sets the pose here, so local physics must not push the body away from it.
    // takeLocalControl lifts the freeze.
    if (Rigidbody* body = r.get()) body->setConstraints(RigidbodyConstraints::FreezeAll);
    // Makes currentWeaponSet return the owner's selection, so replayed shots use the right
    // projectile, sound and cooldown.
    if (!Weapons.empty()) CurWeapon = std::clamp(CurrentWeapon, 0, static_cast<int>(Weapons.size()) - 1);
}

void VehicleBehaviour::remoteStep(float dt) {
    followStream();
    if (CarController* car = controller.get()) {
        car->driverInput = false;
        // The dot product gives a signed speed along the nose: moving straight backwards at 10
        // shows -10, and sliding sideways shows 0.
        car->setShownSpeed(Vec3::Dot(remoteVel, transform()->forward()));
    }
    // Each frame closes a share of the remaining gap. At a dt of 0.02 that is a tenth; from 0.2
    // upwards it is all of it, and the copy snaps to the target.
    const float k = std::clamp(5 * dt, 0.0f, 1.0f);
    Transform* t = transform();
    // Until a tick has been accepted there is no target, so the copy stays where it was placed.
    if (haveRemoteState_) {
        t->setPosition(Vec3::Lerp(t->position(), remotePos, k));
        if (IsBeingDriven) {
            t->setRotation(blend(t->rotation(), remoteRot, k));
            if (Transform* tur = turret.get()) tur->setRotation(blend(tur->rotation(), turretRot, k));
        } else {
            if (Rigidbody* body = r.get()) body->setVelocity(remoteVel);
            if (unitRotation(t->rotation())) t->setRotation(blend(t->rotation(), remoteRot, k));
        }
        if (CarController* car = controller.get())
            for (size_t i = 0; i < 4; ++i)
                if (Transform* w = car->wheels[i].get()) w->setRotation(WheelQuaternions[i]);
    }
    // cooldownDone comes last in the condition, so the timer advances only while the owner is
    // shooting.
    if (const VehicleWeaponSet* set = currentWeaponSet(); IsShooting && set && cooldownDone(dt, *set))
        replayShot();
}

void VehicleBehaviour::replayShot() {
    const VehicleWeaponSet& set = *currentWeaponSet();
    if (!set.InstantiateOverNetwork) {
        // Look-alike bullets: they are not marked to deal damage.
        for (const auto& muzzle : set.ShootPos)
            if (const Transform* m = muzzle.get()) {
                // The owner's aim point is not part of the stream, so these bullets fly along the
                // muzzle's own rotation.
                world().instantiate(set.Projectile, m->position(), m->rotation());
                if (!set.clip.empty()) Audio::PlaySound(world(), set.clip, 0.5f, m->position());
            }
    }
    startSequence(AnimateMuzzleFlash(), "muzzle flash");
}

Sequence VehicleBehaviour::AnimateMuzzleFlash() {
    const VehicleWeaponSet* set = currentWeaponSet();
    if (!set || set->MuzzleFlashes.empty()) co_return;
    for (const auto& f : set->MuzzleFlashes)
        if (GameObject* g = f.get()) g->SetActive(true);
    co_await seconds(0.1);
    if (const VehicleWeaponSet* now = currentWeaponSet())
        for (const auto& f : now->MuzzleFlashes)
            if (GameObject* g = f.get()) g->SetActive(false);
}

VehicleBehaviour::StreamState VehicleBehaviour::captureState() const {
    StreamState s;
    s.IsBeingDriven = IsBeingDriven;
    s.position = transform()->position();
    s.velocity = r ? r->velocity() : Vector3(0);
    s.rotation = transform()->rotation();
    // A vehicle without a turret sends its body rotation, which still passes the receiver's unit
    // check.
    s.turretRotation = turret ? turret->rotation() : transform()->rotation();
    for (size_t i = 0; i < 4; ++i)
        s.wheels[i] = WheelQuaternions[i];
    s.IsShooting = IsShooting;
    // Sends CurrentWeapon, not CurWeapon: the latter is -1 on an unarmed vehicle, and
    // acceptWeaponTeamHealth would refuse the tick.
    s.CurrentWeapon = CurrentWeapon;
    s.engineRunning = controller && controller->engineRunning();
    s.teamName = teamName;
    // Without a VehicleDamage component the state keeps its default health of 100.
    if (auto* d = GetComponent<VehicleDamage>()) s.Health = d->Health;
    return s;
}

// A true result records the tick as sent, so the caller must then write it. For an idle, unchanged
// vehicle last sent at 10.0, a call at 10.4 is refused and one at 11.0 goes out. Unscaled time
// keeps the refresh running when game time is slowed.
bool VehicleBehaviour::sendDue(bool driven, bool unchanged) {
    const double now = time().unscaledTime;
    if (sentOnce_ && !driven && unchanged && now - lastSentAt_ < kIdleRefreshSeconds) return false;
    lastSentAt_ = now;
    sentOnce_ = true;
    return true;
}

// serializeState does not check its individual reads, so the stream's failure state is examined
// once, after the last field.
bool VehicleBehaviour::readWhole(const NetStream& stream, std::string& reason) {
    if (!stream.failed()) return true;
    reason = stream.error();
    return false;
}

// The refused state is dropped whole, so the copy keeps following the last accepted one.
void VehicleBehaviour::refuseTick(const char* who, const std::string& reason) {
    ++refusedTicks;
    log().warning(str(who, ": tick for '", gameObject()->name, "' refused: ", reason));
}

void VehicleBehaviour::OnSerializeNetworkView(NetStream& stream, bool isWriting) {
    // An idle car that has not moved repeats itself only now and then.
    exchangeState(stream, isWriting, "VehicleBehaviour", lastSent_, &VehicleBehaviour::captureState,
                  &VehicleBehaviour::serializeState, &VehicleBehaviour::acceptState,
                  &VehicleBehaviour::applyState);
}

// Expects a state that acceptState has passed. The pose is only stored as a target; remoteStep
// moves the visible vehicle towards it.
void VehicleBehaviour::applyState(const StreamState& s) {
    IsBeingDriven = s.IsBeingDriven;
    remotePos = s.position;
    remoteVel = s.velocity;
    remoteRot = s.rotation;
    turretRot = s.turretRotation;
    for (size_t i = 0; i < 4; ++i)
        WheelQuaternions[i] = s.wheels[i];
    IsShooting = s.IsShooting;
    CurrentWeapon = s.CurrentWeapon;
    if (CarController* car = controller.get()) car->setEngineRunning(s.engineRunning);
    teamName = s.teamName;
    if (auto* d = GetComponent<VehicleDamage>()) d->TakeOwnerHealth(s.Health);
}

void VehicleBehaviour::OnOwnershipTransferred(NetworkView& v, int /*previousOwner*/) {
    // The callback can concern another object's view, so anything but this vehicle's own is
    // ignored.
    if (&v != view()) return;
    handingTo_ = 0;
    if (v.isMine())
        if (auto* d = GetComponent<VehicleDamage>()) d->FinishIfDead();
}

void VehicleBehaviour::OnOwnershipRequest(NetworkView& v, const NetPlayer& requester) {
    if (&v != view() || !v.isMine()) return;
    NetworkClient* net = world().findSystem<NetworkClient>();
    const bool known = net && requester.actorNumber > 0 && net->findPlayer(requester.actorNumber);
    // The first reason that applies is the one logged; null means that the request is granted.
    const char* why = !known          ? "the requester is not in the room"
                      : IsBeingDriven ? "it is being driven"
                      : handingOver() ? "it is already promised to another player"
                                      : nullptr;
    if (why) {
        ++refusedRequests;
        log().info(str("VehicleBehaviour: '", gameObject()->name, "' not handed to player ",
                       requester.actorNumber, ": ", why));
        return;
    }
    // The promise is recorded before the transfer starts, so a second request arriving meanwhile
    // is refused. OnOwnershipTransferred clears it, and setting it after the call could overwrite
    // that clearing.
    handingTo_ = requester.actorNumber;
    handingSince_ = time().time;
    v.TransferOwnership(requester.actorNumber);
}

// A promise made at 20.0 holds until just before 23.0. From then on the vehicle can be promised
// again, even though handingTo_ still names the earlier player.
bool VehicleBehaviour::handingOver() const {
    return handingTo_ != 0 && time().time - handingSince_ < kHandOverSeconds;
}

// The call goes through when the vehicle has no view, when the sender's number is 0, when the
// sender is the owner, or when the vehicle has no owner and the sender is the master client.
void VehicleBehaviour::NetStartEngine(const MessageInfo& info) {
    NetworkView* v = view();
    // Only the car's driver starts it: that is the client that owns it.
    if (v && info.sender.actorNumber != 0 && info.sender.actorNumber != v->ownerActorNr() &&
        !(v->ownerActorNr() == 0 && info.sender.isMasterClient)) {
        log().warning(str("VehicleBehaviour: \"NetStartEngine\" for '", gameObject()->name, "' from player ",
                          info.sender.actorNumber, ", who does not own it; refused"));
        return;
    }
    if (CarController* car = controller.get()) car->StartEngine();
}

// Overwrites the layer of every object in the tree without remembering the old ones, so
// setSeatLayer(0) later leaves all of them on layer 0.
void VehicleBehaviour::SetLayerReprocically(Transform* t, int layer) {
    if (!t) return;
    t->gameObject()->layer = layer;
    for (Transform* child : t->children())
        SetLayerReprocically(child, layer);
}

void VehicleBehaviour::EnterVehicle() {
    if (VehicleDetector* detector = VehicleDetector::instance.in(world()).get())
        detector->takeSeat(gameObject(), CameraMode::VehicleChase);
    IsBeingDriven = true;
    EnterTimer = 0;
    // The first shot after getting in therefore waits a full cooldown.
    timer = 0;
    if (AmmoDisplay* hud = AmmoDisplay::instance.in(world()).get()) {
        hud->mode = AmmoDisplayMode::Vehicle;
        hud->CurrentVehicle = gameObject();
    }
    // Keeps the driver's aim ray from hitting his own vehicle, and lets firstFreeSpot look for
    // room without finding it.
    setSeatLayer(Physics::IgnoreRaycastLayer);
    // In a room the call to all clients also starts the engine here; otherwise it is started
    // directly.
    if (NetworkView* v = view();
        v && world().findSystem<NetworkClient>() && world().system<NetworkClient>().inRoom())
        v->RPC("NetStartEngine", RpcTarget::All);
    else if (CarController* car = controller.get())
        car->StartEngine();
}

// The order is the preference: left, right, further left, further right, behind, in front. For a
// vehicle at the origin whose right is +x, (-5, 0, 0) is tried before (5, 0, 0).
Vector3 VehicleBehaviour::exitPoint() const {
    const Transform* t = transform();
    const Vector3 pos = t->position();
    const Vector3 side = t->right();
    return firstFreeSpot({pos - side * 5.0f, pos + side * 5.0f, pos - side * 8.0f, pos + side * 8.0f,
                          pos - t->forward() * 6.0f, pos + t->forward() * 6.0f});
}

Vector3 VehicleBehaviour::firstFreeSpot(std::initializer_list<Vector3> candidates) const {
    // A standing player's room: the vehicle itself is on the ignored layer while driven.
    auto free = [this](const Vector3& feet) {
        // The spheres cover heights from 0.4 to 1.6 and from 0.15 to 1.05 above the feet. Flat
        // ground at foot level stays below both and does not block a spot.
        return physics().overlapSphere(feet + Vec3::up * 1.0f, 0.6f).empty() &&
               physics().overlapSphere(feet + Vec3::up * 0.6f, 0.45f).empty();
    };
    for (const Vector3& c : candidates)
        if (free(c)) return c;
    return transform()->position() + Vec3::up * 3.0f;
}

void VehicleBehaviour::ExitVehicle() {
    VehicleDetector* detector = VehicleDetector::instance.in(world()).get();
    // Whoever recorded himself as the occupant is out now, on every path.
    GameObject* occupant = PlayerInside.get();
    PlayerInside = Ref<GameObject>();
    if (!isMine()) {
        setSeatLayer(0);
        if (detector && detector->CurrentVehicle.get() == gameObject())
            getOut(occupant ? occupant : detector->playerRoot());
        return;
    }
    // With no recorded occupant, the local player still counts as inside if his detector names
    // this vehicle.
    if (!occupant && detector && detector->CurrentVehicle.get() == gameObject())
        occupant = detector->playerRoot();
    // Comes before the layer is reset, so the vehicle's own colliders are still ignored while
    // exitPoint searches.
    getOut(occupant);
    IsBeingDriven = false;
    setSeatLayer(0);
    stopDriving();
    IsShooting = false;
}

void VehicleBehaviour::getOut(GameObject* occupant) {
    VehicleDetector* detector = VehicleDetector::instance.in(world()).get();
    // With no occupant there is nobody to move, but the display and the detector below are still
    // reset.
    if (occupant) {
        const Vector3 out = exitPoint();
        if (auto* pnc = occupant->GetComponent<PlayerNetworkController>()) pnc->vehicleTransitionTimer = 0;
        // Moved before the character controller is switched back on, since an active controller
        // can work against a direct change of position.
        occupant->transform()->setPosition(out);
        if (auto* cc = occupant->GetComponent<CharacterController>()) cc->setEnabled(true);
        // The buffered call also reaches players who join later. It places the character two units
        // above the exit point.
        if (auto* v = occupant->GetComponent<NetworkView>())
            if (NetworkClient* net = world().findSystem<NetworkClient>(); net && net->inRoom())
                v->RPC("TeleportPosition", RpcTarget::AllBuffered, out + Vec3::up * 2.0f);
    }
    PlayerInside = Ref<GameObject>();
    // The display is reset only if it shows this vehicle, so one that has moved on to another
    // vehicle is left alone.
    if (AmmoDisplay* hud = AmmoDisplay::instance.in(world()).get();
        hud && hud->CurrentVehicle.get() == gameObject()) {
        hud->mode = AmmoDisplayMode::Player;
        hud->CurrentVehicle = Ref<GameObject>();
    }
    if (detector && detector->CurrentVehicle.get() == gameObject()) detector->leaveVehicle();
}

// Runs on the "ReleaseDriver" message registered in Awake. Unlike ExitVehicle, it moves no
// character and leaves the display and the detector untouched.
void VehicleBehaviour::releaseSeat() {
    PlayerInside = Ref<GameObject>();
    IsBeingDriven = false;
    IsShooting = false;
    setSeatLayer(0);
    stopDriving();
}

void VehicleBehaviour::setSeatLayer(int layer) {
    SetLayerReprocically(transform(), layer);
}

void VehicleBehaviour::stopDriving() {
    if (CarController* car = controller.get()) {
        car->setEngineRunning(false);
        car->driverInput = false;
    }
}

void VehicleBehaviour::OnCollisionEnter(const Collision& collision) {
    // Only the owning client judges a ramming, so one impact is not charged by several clients.
    if (!IsBeingDriven || !isMine()) return;
    GameObject* other = collision.gameObject();
    // The collider that was hit may belong to a child object, so the player is looked for up the
    // hierarchy.
    auto* victim = other ? other->GetComponentInParent<PlayerNetworkController>() : nullptr;
    if (!victim) return;
    const GameObject* root = victim->gameObject();
    // One hit per victim per contact, however many of its colliders touch.
    if (!rammed_.insert(root).second) return;
    NetworkClient* net = world().findSystem<NetworkClient>();
    if (!net || !net->inRoom()) return;
    auto* victimView = root->GetComponent<NetworkView>();
    // Characters owned by this client, such as the driver's own, take no ramming damage.
    if (!victimView || victimView->ownerActorNr() == net->localActor()) return;
    std::string mode;
    net->room()->get(MatchKeys::GameMode, mode);
    // In the DM mode everyone else is an enemy; in other modes only players of a different team
    // are.
    const bool enemy = mode == GameModes::DM || teamOf(victimView->owner()) != teamOf(net->localPlayer());
    if (!enemy) return;
    // Damage grows in step with the incoming speed: at the default 25 per unit, a speed of 4 deals
    // 100.
    auto* damage = root->GetComponent<PlayerDamage>();
    if (!damage) return;
    // The speed the car had coming in, before the impact slowed it.
    damage->TotalDamage(RamDamagePerSpeed * Vec3::Magnitude(preStepVelocity_), net->localPlayer());
}

// Forgetting the victim lets the next contact count as a new hit.
void VehicleBehaviour::OnCollisionExit(const Collision& collision) {
    GameObject* other = collision.gameObject();
    if (auto* victim = other ? other->GetComponentInParent<PlayerNetworkController>() : nullptr)
        rammed_.erase(victim->gameObject());
}

void VehicleBehaviour::OnGUI() {
    VehicleDetector* detector = VehicleDetector::instance.in(world()).get();
    if (!isMine() || !IsBeingDriven || !detector || !detector->CurrentVehicle) return;
    const float w = static_cast<float>(display().width()), h = static_cast<float>(display().height());
    // Without a texture name, a box one pixel in size marks the centre of the screen.
    if (CrossHair.empty()) {
        GUI::Box(
            Rect(static_cast<float>(display().width() / 2), static_cast<float>(display().height() / 2), 1, 1),
            "");
        return;
    }
    const float tw = 32, th = 32;
    // The mark sits slightly off the centre. On a 1970 by 1050 display the left edge is 1000 - 16
    // = 984 and the top is 500 + 16 = 516.
    GUI::DrawTexture(Rect(w / 1.97f - tw / 2, h / 2.1f + th / 2, tw, th), CrossHair);
}

}  // namespace sk
