// VehicleDamage: a vehicle's health. Hits are sent to every client as the remote call
// "GetVehicleDamage"; at 0 the player inside dies (credited to the damager), and the master client
// leaves a wreck and removes the vehicle from the match. Health reaches late joiners with the vehicle's
// stream, so no log of hits is kept for them.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/net/NetPlayer.h"
#include "platform/net/RpcReceiver.h"

namespace sk {

class NetworkView;
class VehicleBehaviour;

class VehicleDamage : public Component, public RpcReceiver {
public:
    SK_COMPONENT(VehicleDamage)

    // Template data: "Health", "VehicleDeadRagdoll" (wreck template), "bloodyScreen", "hitMarkTexture".
    void Deserialize(Fields& f) override;

    float Health = 100;
    float MaxHealth = 100;
    std::string VehicleDeadRagdoll;
    std::string bloodyScreen;
    std::string hitMarkTexture;
    bool FinalDamageCalledAlready = false;
    float fadeValue = 0;
    float fadeValueB = 0;
    // Refused calls (forged or malformed), for tests.
    int refusedCalls = 0;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnGUI() override;
    void OnDestroy() override;

    // Sends "GetVehicleDamage" (damage) to all clients: kill zones and the restart. Only the client that
    // drives the vehicle's copy sends it (the others see the same contact and stay silent).
    virtual void ApplyDamage(float damage);
    // Sends "GetVehicleDamage" (damage, damager) to all clients: bullets and explosions of the damager.
    virtual void ApplyDamage(float damage, const NetPlayer& damager);

    // ---- remote calls ----
    void GetVehicleDamage(float damage, const MessageInfo& info);
    void GetVehicleDamage2(float damage, NetPlayer damager, const MessageInfo& info);

    // The owner's health from its stream: a copy that missed hits (a newcomer) catches up; health
    // only ever goes down.
    void TakeOwnerHealth(float ownerHealth);
    // At 0 health the master client leaves the wreck and removes the vehicle from every client.
    void FinishIfDead();

private:
    void damageStep(float damage, const NetPlayer* damager);
    void destroyedHere(const NetPlayer* damager);
    NetworkView* view() const;
    bool mine() const;
    bool destroyedHere_ = false;
};

}  // namespace sk
