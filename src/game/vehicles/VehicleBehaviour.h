// VehicleBehaviour: the game side of a drivable ground vehicle with a turret. The client that owns the
// vehicle runs its physics and, while its local player drives, turns the turret with the view and fires
// the vehicle's weapons; every other client shows a smoothed copy that follows the owner's per-tick
// stream. Entering goes through the player's VehicleDetector (which takes ownership first); leaving
// with E, at destruction, when the player leaves the match and at a restart.
#pragma once

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "game/match/VehicleKind.h"
#include "game/vehicles/VehicleWeaponSet.h"
#include "game/weapons/VehicleTeam.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/net/INetworkCallbacks.h"
#include "platform/net/RpcReceiver.h"

namespace sk {

class CarController;
class NetStream;
class NetworkView;
class Renderer;
class Rigidbody;
class VehicleDetector;
class VehicleSpawn;
struct Collision;

class VehicleBehaviour : public Component,
                         public RpcReceiver,
                         public INetSerializable,
                         public INetworkCallbacks,
                         public VehicleTeam {
public:
    SK_COMPONENT(VehicleBehaviour)

    // The state one tick carries, in stream order.
    struct StreamState {
        bool IsBeingDriven = false;
        Vector3 position{0, 0, 0};
        Vector3 velocity{0, 0, 0};
        Quaternion rotation{1, 0, 0, 0};
        Quaternion turretRotation{1, 0, 0, 0};
        Quaternion wheels[4] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
        bool IsShooting = false;
        int CurrentWeapon = 0;
        bool engineRunning = false;
        std::string teamName;
        float Health = 100;
        bool operator==(const StreamState&) const = default;
    };
    // Writes or reads `s` in stream order (the one list of what travels).
    static void serializeState(NetStream& stream, StreamState& s);
    // False (with the reason) for a tick that must not be applied: missing or mistyped values, numbers
    // that are not finite, a position beyond the world's bounds, a weapon index out of range.
    bool acceptState(const StreamState& s, std::string& reason) const;
    static constexpr float kWorldBound = 100000;
    // An idle vehicle whose state has not changed sends nothing, but repeats itself this often so that
    // a lost tick or a newcomer catches up.
    static constexpr double kIdleRefreshSeconds = 1.0;

    // ---- template data ----
    // "turret" (object path), "Weapons" (records, see VehicleWeaponSet), "kind" (the kind's name),
    // "MaxAudioVolume", "CrossHair" (texture name), "RamDamagePerSpeed", "ModelRenderer" (the object
    // whose renderer shows the vehicle's side).
    Ref<Transform> turret;
    std::vector<VehicleWeaponSet> Weapons;
    VehicleKind kind;
    float MaxAudioVolume = 0.5f;
    std::string CrossHair;
    float RamDamagePerSpeed = 25;
    Ref<Renderer> ModelRenderer;

    // ---- run time ----
    Ref<Rigidbody> r;
    Ref<CarController> controller;
    Ref<VehicleSpawn> origin;  // the spawn point that made it (master client's copy only)
    bool IsBeingDriven = false;
    std::vector<Quaternion> WheelQuaternions;
    int CurWeapon = 0;  // index into Weapons (the selected set); -1 with no weapons
    int CurrentWeapon = 0;
    Ref<GameObject> PlayerInside;
    std::string teamName;
    bool CanShoot = false;
    float timer = 0;
    float EnterTimer = 0;
    Vector3 lastHitPoint{0, 0, 0};
    bool IsShooting = false;
    Vector3 remotePos{0, 0, 0}, remoteVel{0, 0, 0};
    Quaternion remoteRot{1, 0, 0, 0}, turretRot{1, 0, 0, 0};
    // Shots fired by this copy (local and networked), for tests and the HUD.
    int shotsFired = 0;
    // Ticks refused from the stream.
    int refusedTicks = 0;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnGUI() override;
    void OnDestroy() override;
    void OnCollisionEnter(const Collision& collision) override;
    void OnCollisionExit(const Collision& collision) override;
    void OnSerializeNetworkView(NetStream& stream, bool isWriting) override;
    void OnOwnershipTransferred(NetworkView& view, int previousOwner) override;
    // Another player asks for the vehicle: handed over only while nobody drives it, and only to the
    // first who asked (later requests are refused until the hand-over is done).
    void OnOwnershipRequest(NetworkView& view, const NetPlayer& requester) override;
    // A hand-over of this copy to another player is under way.
    bool handingOver() const;
    // A hand-over the relay never carried out (the requester left meanwhile) is given up after this.
    static constexpr double kHandOverSeconds = 3.0;
    // Requests for the vehicle this copy refused.
    int refusedRequests = 0;

    std::string vehicleTeam() const override { return teamName; }

    // Called by the detector on the owning client when its local player gets in.
    virtual void EnterVehicle();
    void ExitVehicle();
    // Remote call: the engine starts on every client.
    void NetStartEngine(const MessageInfo& info);
    // Sets the layer of t's object and of all its descendants.
    static void SetLayerReprocically(Transform* t, int layer);

    bool isMine() const;
    NetworkView* view() const;
    const VehicleWeaponSet* currentWeaponSet() const;
    // Where an exit puts the player: 5 units to the vehicle's left, moved further out (or to the other
    // side, or above) when something stands there.
    virtual Vector3 exitPoint() const;

protected:
    // The steps a flying twin (the helicopter) replaces.
    virtual void localStep(float dt);
    virtual void remoteStep(float dt);
    // The vehicle's objects go to `layer` (the ignored layer while someone sits inside, 0 after).
    virtual void setSeatLayer(int layer);
    // Nobody drives any more: the engine stops and the controller takes no input.
    virtual void stopDriving();
    // The driver's character is going (death, leaving): nobody drives, nobody is inside.
    void releaseSeat();

    // The start of the owner's step: a copy that was following the stream takes over from it, and a
    // vehicle that came to us with nobody of ours inside stops being driven. Returns the detector.
    VehicleDetector* takeLocalControl();
    // The start of a follower's step: our player sitting inside gets out, the body is frozen and the
    // selected weapon follows the stream.
    void followStream();
    // The weapon keys 1 to 9 select the weapon sets.
    void selectWeaponByKey();
    // Counts `dt` towards the set's cooldown; true (and the count starts again) when a shot is due.
    bool cooldownDone(float dt, const VehicleWeaponSet& set);
    // The rotation that points from muzzle `m` at `target` (the muzzle's own when it is there already).
    static Quaternion aimFrom(const Transform& m, const Vector3& target);

    // Checks the stream's states share.
    static bool finiteVector(const Vector3& v);
    static bool unitRotation(const Quaternion& q);
    static bool inWorld(const Vector3& v);
    // The weapon index, team name and health of a tick.
    bool acceptWeaponTeamHealth(int weapon, const std::string& team, float health, std::string& reason) const;

    // One stream tick of a state `S`: the owner writes (self.*capture)() unless the vehicle is idle and
    // unchanged since the tick it last sent, then it repeats itself only every kIdleRefreshSeconds;
    // a follower applies a tick that reads whole and passes (self.*accept), and counts and logs any
    // other as refused by `who`.
    template <class Self, class S>
    void exchangeState(NetStream& stream, bool isWriting, const char* who, S& lastSent,
                       S (Self::*capture)() const, void (*serialize)(NetStream&, S&),
                       bool (Self::*accept)(const S&, std::string&) const, void (Self::*apply)(const S&)) {
        Self& self = static_cast<Self&>(*this);
        if (isWriting) {
            S s = (self.*capture)();
            if (!sendDue(s.IsBeingDriven, s == lastSent)) return;
            serialize(stream, s);
            lastSent = s;
            return;
        }
        S s;
        serialize(stream, s);
        std::string reason;
        if (!readWhole(stream, reason) || !(self.*accept)(s, reason)) return refuseTick(who, reason);
        (self.*apply)(s);
        haveRemoteState_ = true;
    }
    // The owner's writing: false for an idle, unchanged tick before its refresh; true marks it sent.
    bool sendDue(bool driven, bool unchanged);
    static bool readWhole(const NetStream& stream, std::string& reason);
    void refuseTick(const char* who, const std::string& reason);

    // A free spot for a standing player among `candidates`, else 3 units above the vehicle.
    Vector3 firstFreeSpot(std::initializer_list<Vector3> candidates) const;
    void fireLocal();
    void replayShot();
    // The local occupant steps out beside the vehicle and is seen there by everyone.
    void getOut(GameObject* occupant);
    void takeOverFromStream();
    Sequence AnimateMuzzleFlash();
    StreamState captureState() const;
    void applyState(const StreamState& s);
    bool wasRemote_ = true;
    bool haveRemoteState_ = false;
    Vector3 preStepVelocity_{0, 0, 0};
    std::set<const GameObject*> rammed_;  // victims in contact now (counted once per contact)
    StreamState lastSent_;
    double lastSentAt_ = -1e9;
    bool sentOnce_ = false;
    int handingTo_ = 0;
    double handingSince_ = 0;
};

}  // namespace sk
