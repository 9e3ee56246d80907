// PlayerDamage: the health of a player character, on the owner's copy and on every remote copy. Its
// entry points turn a hit seen on this client into a damage call that every client runs on its own
// copy; below 0 health each copy hides the body and leaves a corpse, the owner counts the death and
// respawns, and the client of the player named as the damager counts the kill and the team point.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/WorldStatic.h"
#include "platform/gui/GUIStyle.h"
#include "platform/net/NetPlayer.h"
#include "platform/net/RpcReceiver.h"

namespace sk {

class Collider;
class NetworkClient;
class NetworkView;
class RoomMultiplayerMenu;

class PlayerDamage : public Component, public RpcReceiver {
public:
    SK_COMPONENT(PlayerDamage)

    // One body part of the character template and the damage it adds to every hit.
    struct HitBoxes {
        Ref<Collider> box;
        float damage = 0;
    };

    // The local player's health component.
    static inline WorldStatic<Ref<PlayerDamage>> instance;

    // Template data: "hp", "guiSKin", "ragdoll" (corpse template), "bloodyScreen", "hitMarkTexture",
    // "hitBoxes" ([{"box": path of a body part with a collider, "damage": bonus}]).
    GUISkin guiSKin;
    float hp = 100;
    float currentHp = 100;
    std::string ragdoll;
    std::string bloodyScreen;
    std::string hitMarkTexture;
    std::vector<HitBoxes> hitBoxes;
    Quaternion camRot{1, 0, 0, 0};
    bool camRotSet = false;  // the camera is left alone until the first shake
    Quaternion camDefaultRotation{1, 0, 0, 0};
    float fadeValue = 0;   // hit marker opacity
    float fadeValueB = 0;  // damage overlay opacity
    bool disableDamage = false;
    bool weKilled = false;
    Ref<RoomMultiplayerMenu> rmm;
    Ref<GameObject> networkObject;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Update() override;
    void OnGUI() override;

    // ---- entry points, called on the client that saw the hit, on its copy of the victim ----
    // "DoDamage" to all naming this client's player as the damager (nothing when disableDamage).
    virtual void TotalDamage(float damage);
    void TotalDamage(float damage, const NetPlayer& damager);
    // "DoDamageWithoutRagdoll": the body leaves no visible corpse (a player killed in a vehicle).
    void TotalDamageWithoutRagdoll(float damage);
    void TotalDamageWithoutRagdoll(float damage, const NetPlayer& damager);
    // A hard landing: owner's copy only, not within a second of leaving a vehicle or of the spawn.
    virtual void ApplyFallDamage(float damage);
    // The team change: "DoSwapTeams" to all (also the message "SwapTeams"). Nothing for a character
    // that is dead or already leaving: the team the manager wrote then takes effect at the respawn.
    void SwapTeams();

    // ---- remote calls, run on every copy ----
    void DoDamage(float damage, NetPlayer damager, const MessageInfo& info);
    void DoDamageWithoutRagdoll(float damage, const MessageInfo& info);
    void DoDamageWithoutRagdoll(float damage, NetPlayer damager, const MessageInfo& info);
    void DoSwapTeams(const MessageInfo& info);

    // The damage of the owner's death verdict: the victim's owner sends it to the other copies when
    // his copy dies, naming the damager of the hit that killed in the order the owner saw the hits.
    // Other copies die only on it, so every client agrees on the one death and the one killer even
    // when hits cross in flight or a copy still saw the spawn protection.
    static constexpr float kDeathVerdict = 3.0e38f;

    // This client drives the character (or it is not networked at all).
    bool isOwnerCopy() const;
    // The character's network controller shows spawn protection.
    bool isSpawnProtected() const;
    // The corpse left by the death on this copy, if any.
    GameObject* corpse() const { return corpse_.get(); }

private:
    enum class Corpse { Visible, Hidden };
    void sendDamage(const char* method, float damage, const NetPlayer* damager);
    bool acceptCall(const char* method, float damage, const NetPlayer* damager, const MessageInfo& info);
    // `verdict`: the call is the owner's death verdict (other copies die only on it).
    void applyDamage(float damage, const NetPlayer* damager, Corpse corpse, bool verdict);
    bool isVerdict(float damage, const MessageInfo& info) const;
    void sendVerdict(const NetPlayer* damager, Corpse corpse);
    GameObject* spawnCorpse();
    void creditKill(NetworkClient& net);
    void raisePlayerCounter(NetworkClient& net, const char* key);
    void startShake();
    Sequence Shake();
    Sequence RemoveCharacter(float delay);
    NetworkClient& net() const;
    NetworkView* view() const;
    std::string localTeam() const;

    SequenceHandle shake_;
    SequenceHandle removal_;
    bool swapAsked_ = false;  // this client has sent "DoSwapTeams" for the character
    bool departing_ = false;  // "DoSwapTeams" ran on this copy: its corpse is down, it is being removed
    Ref<GameObject> corpse_;
};

}  // namespace sk
