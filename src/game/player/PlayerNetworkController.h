// PlayerNetworkController: keeps the remote copies of a player character in step with the owner's.
// At creation each copy switches off what only the other kind needs; every network tick the owner
// writes the character's state and the remote copies read it; every frame the remote copies ease
// towards the received pose and show the received animations and weapon. It also runs spawn
// protection, lets the character through its own spawn barriers, marks team-mates as not damageable,
// relays weapon shots to the remote copies and seats the character in vehicles.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/net/INetworkCallbacks.h"
#include "platform/net/RpcReceiver.h"
#include "platform/net/StreamCodec.h"

namespace sk {

class CharacterAnimation;
class Collider;
class NetStream;
class NetworkClient;
class NetworkView;
class PlayerDamage;
class RoomMultiplayerMenu;

class PlayerNetworkController : public Component, public RpcReceiver, public INetSerializable {
public:
    SK_COMPONENT(PlayerNetworkController)

    struct AnimationSpeed {
        float walkSpeed = 1;
        float runSpeed = 1;
        float crouchSpeed = 1;
        float proneSpeed = 1;
    };

    // The state a tick carries, declared once: the stream's writing and reading both come from this
    // list (see platform/net/StreamCodec.h). Only what changed is sent, a full state every second.
    // The look target travels in the character's own frame, so it stays put while the character walks
    // and turns.
    struct StreamState {
        Vector3 position{0, 0, 0};
        Quaternion rotation{1, 0, 0, 0};
        Vector3 lookOffset{0, 0, 0};          // look target position, in the character's frame
        Quaternion lookRotation{1, 0, 0, 0};  // look target rotation, relative to the character's
        bool spawnProtected = true;
        std::string playerName;
        std::string team;
        std::string movementAnimation;
        std::string blendedAnimation;
        std::string weaponName;
        std::string animationType;

        template <class V>
        void fields(V& v) {
            v.position("position", position);
            v.rotation("rotation", rotation);
            v.position("lookOffset", lookOffset);
            v.rotation("lookRotation", lookRotation);
            v.flag("spawnProtected", spawnProtected);
            v.text("playerName", playerName);
            v.text("team", team);
            v.text("movementAnimation", movementAnimation);
            v.text("blendedAnimation", blendedAnimation);
            v.text("weaponName", weaponName);
            v.text("animationType", animationType);
        }
    };

    // ---- template data ----
    // Object paths below the character: "lookTarget", "thirdPersonWeapons", "shoulderR", "shoulderL",
    // "headLookController" (the third-person body, with its animation player), lists of object paths
    // "remoteObjectsToDeactivate", "localObjectsToDeactivate", "RenderersToDisableOnEnterVehicle", and
    // lists of component type names "remoteScriptsToDeactivate", "localScriptsToDeactivate"; the record
    // "animationSpeed".
    Ref<Transform> lookTarget;
    Ref<Transform> thirdPersonWeapons;
    Ref<Transform> shoulderR, shoulderL;
    Ref<GameObject> headLookController;
    std::vector<std::string> remoteObjectsToDeactivate, localObjectsToDeactivate;
    std::vector<std::string> remoteScriptsToDeactivate, localScriptsToDeactivate;
    std::vector<std::string> RenderersToDisableOnEnterVehicle;
    AnimationSpeed animationSpeed;

    // ---- found or kept at run time ----
    Ref<RoomMultiplayerMenu> rmm;
    Ref<GameObject> currentActiveWeapon;
    Ref<CharacterAnimation> characterAnimation;
    Ref<Component> drawPlayerName;
    Ref<PlayerDamage> playerDamage;
    std::vector<std::string> mixedAnimations;
    std::string MovementAnimation;
    std::string currentBlendedAnimation;
    std::string currentWeaponName;
    std::string currentAnimation;
    std::string blendedAnimation;
    std::string prevWeap;
    std::vector<Ref<GameObject>> objectsToShiftOnEnterExitVehicle;
    bool IsSpawnProtected = true;
    float SpawnProtectionTimer = 5;
    Vector3 correctPlayerPos{0, -100, 0};
    Quaternion correctPlayerRot{1, 0, 0, 0};
    std::string PlayerName;
    Vector3 lookTargetPos{0, 0, 0};
    Quaternion lookTargetRot{1, 0, 0, 0};
    std::string playerTeam;
    std::string animType;
    std::vector<Ref<Collider>> ProtectionColliders;
    // Seconds since the player last left a vehicle (the vehicles reset it to 0).
    float vehicleTransitionTimer = 0;
    Ref<Transform> CurrentVehicle;
    // Ticks this copy refused (a malformed stream changes nothing).
    int refusedTicks = 0;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnGUI() override;
    void OnDestroy() override;
    void OnSerializeNetworkView(NetStream& stream, bool isWriting) override;

    // ---- shot relays: "SyncWeaponsRPC" to the other clients ----
    void syncMachineGun(float errorAngle);
    void syncShotGun(int fractions);
    void syncGrenadeLauncher(float initialSpeed);
    void syncKnife();

    // ---- remote calls ----
    void SyncWeaponsRPC(std::string functionName, float Value);
    // Also called directly for players already seated when this client joined.
    void SetOnVehicle(int viewID);
    void TeleportPosition(Vector3 newPos);
    // The remote calls of the two: refused unless they come from the character's own client.
    void SetOnVehicleCall(int viewID, const MessageInfo& info);
    void TeleportPositionCall(Vector3 newPos, const MessageInfo& info);
    int refusedSeatCalls = 0;
    void HideBody();

    // Owner's copy only: switches off the owner's unwanted objects and components again.
    void ReDeactivatePlayerObjects();

    // What the owner's copy writes this tick / what a remote copy takes from a complete state.
    StreamState captureState() const;
    void applyState(const StreamState& s);
    // A remote copy: true once a full state has arrived (before that, ticks are kept, not shown).
    bool streamComplete() const { return reader_.complete(); }

    bool isOwnerCopy() const;

private:
    bool fromOwner(const char* call, const MessageInfo& info);
    NetworkClient& net() const;
    GameObject* weaponManager() const;
    void deactivateLocal();
    void setBodyShown(bool shown);
    void easeRemote(float dt);
    void playRemoteAnimations();
    void showThirdPersonWeapon();
    void sendWeaponRelay(const char* name, float value);
    bool isOwner_ = true;
    StreamWriter<StreamState> writer_;
    StreamReader<StreamState> reader_;
};

}  // namespace sk
