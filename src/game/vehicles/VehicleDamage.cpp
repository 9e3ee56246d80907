// Vehicle damage sent to every client.
#include "game/vehicles/VehicleDamage.h"

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Str.h"
#include "platform/net/NetworkView.h"

namespace sk {

void VehicleDamage::Deserialize(Fields& f) {
    f.get("Health", Health);
}

void VehicleDamage::ApplyDamage(float damage) {
    if (auto* view = GetComponent<NetworkView>())
        view->RPC("GetVehicleDamage", RpcTarget::AllBuffered, damage);
    else
        log().warning(str("VehicleDamage: '", gameObject()->name, "' has no network view; damage not sent"));
}

void VehicleDamage::ApplyDamage(float damage, const NetPlayer& damager) {
    if (auto* view = GetComponent<NetworkView>())
        view->RPC("GetVehicleDamage", RpcTarget::AllBuffered, damage, damager);
    else
        log().warning(str("VehicleDamage: '", gameObject()->name, "' has no network view; damage not sent"));
}

}  // namespace sk
