// Damage hand-over shared by bullets and explosions.
#include "game/weapons/DamageDelivery.h"

#include "game/match/MatchKeys.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/weapons/VehicleTeam.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"

namespace sk::DamageDelivery {

std::string localTeam(World& world) {
    std::string team;
    if (auto* net = world.findSystem<NetworkClient>(); net && net->inRoom())
        net->localPlayer().get(MatchKeys::TeamName, team);
    return team;
}

VehicleDamage* vehicleOf(GameObject& hit) { return hit.GetComponentInParent<VehicleDamage>(); }

bool isEnemyVehicle(const VehicleDamage& vehicle, World& world) {
    for (const GameObject* g = vehicle.gameObject(); g; g = g->parentObject())
        for (auto& c : g->components())
            if (auto* side = dynamic_cast<const VehicleTeam*>(c.get())) return side->vehicleTeam() != localTeam(world);
    return false;
}

Outcome deliver(GameObject& hit, float amount) {
    World& world = hit.world();
    if (VehicleDamage* vehicle = vehicleOf(hit)) {
        if (!isEnemyVehicle(*vehicle, world)) return Outcome::FriendlyVehicle;
        auto* net = world.findSystem<NetworkClient>();
        if (net && net->inRoom())
            vehicle->ApplyDamage(amount, net->localPlayer());
        else
            vehicle->ApplyDamage(amount);
        return Outcome::Vehicle;
    }
    hit.SendMessageUpwards("ApplyDamage", amount, SendMessageOptions::DontRequireReceiver);
    return Outcome::Message;
}

}  // namespace sk::DamageDelivery
