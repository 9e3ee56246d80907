// VehicleDamage: a vehicle's health. Damage is sent to every client as the buffered remote call
// "GetVehicleDamage", which the vehicle's damage handling receives.
#pragma once

#include "platform/core/Component.h"
#include "platform/net/NetPlayer.h"

namespace sk {

class VehicleDamage : public Component {
public:
    const char* typeName() const override { return "VehicleDamage"; }

    // Template data: "Health".
    void Deserialize(Fields& f) override;

    float Health = 100;

    // Sends "GetVehicleDamage" (damage) to all clients, buffered.
    virtual void ApplyDamage(float damage);
    // Sends "GetVehicleDamage" (damage, damager) to all clients, buffered.
    virtual void ApplyDamage(float damage, const NetPlayer& damager);
};

}  // namespace sk
