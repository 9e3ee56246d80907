// Damage hand-over shared by bullets and explosions.
#include "game/weapons/DamageDelivery.h"

#include <map>

#include "game/match/MatchKeys.h"
#include "game/player/HitBox.h"
#include "game/player/PlayerDamage.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/weapons/VehicleTeam.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/core/WorldStatic.h"
#include "platform/net/NetworkClient.h"

namespace sk::DamageDelivery {

namespace {
// Decides what a hit damages. deliver looks for a vehicle at or above the object first: an enemy
// one takes the damage, a friendly one takes none. Otherwise the hit goes up the parents as
// ApplyDamage messages, and the weapon's name is kept per world for the character struck, where
// lastWeaponOn finds it.
struct LastHit {
    Ref<GameObject> character;
    std::string weapon;
};
WorldStatic<std::vector<LastHit>> lastHits;

void remember(GameObject& hit, const std::string& weapon) {
    auto* health = hit.GetComponentInParent<PlayerDamage>();
    // A hit without a weapon name leaves the character's earlier entry standing.
    if (!health || weapon.empty()) return;
    auto& list = lastHits.in(hit.world());
    // Removes this character's old entry and those of characters that are gone, so there is at
    // most one entry per character and the list does not grow with each hit.
    std::erase_if(list, [&](const LastHit& h) {
        return !h.character.get() || h.character.get() == health->gameObject();
    });
    list.push_back({Ref<GameObject>(health->gameObject()), weapon});
}
}  // namespace

std::string lastWeaponOn(GameObject& character) {
    for (const LastHit& h : lastHits.in(character.world()))
        if (h.character.get() == &character) return h.weapon;
    return {};
}

std::string localTeam(World& world) {
    std::string team;
    // Outside a room the name stays empty.
    if (auto* net = world.findSystem<NetworkClient>(); net && net->inRoom())
        net->localPlayer().get(MatchKeys::TeamName, team);
    return team;
}

VehicleDamage* vehicleOf(GameObject& hit) {
    return hit.GetComponentInParent<VehicleDamage>();
}

bool isEnemyVehicle(const VehicleDamage& vehicle, World& world) {
    // Climbs from the vehicle's own object; the first VehicleTeam component met decides.
    for (const GameObject* g = vehicle.gameObject(); g; g = g->parentObject())
        for (auto& c : g->components())
            if (auto* side = dynamic_cast<const VehicleTeam*>(c.get()))
                return side->vehicleTeam() != localTeam(world);
    // A vehicle that states no side counts as friendly, so deliver does it no damage.
    return false;
}

Outcome deliver(GameObject& hit, float amount, const std::string& weapon) {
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
    // Recorded before the messages go out, so a receiver that asks lastWeaponOn while handling the
    // damage already gets this weapon.
    remember(hit, weapon);
    // Upwards from the object hit, as far as the nearest hit box: a body part that sits under another
    // (the head under the body) takes the hit alone, so one hit is one damage call.
    Ref<GameObject> next(&hit);
    while (GameObject* g = next.get()) {
        // An inactive object ends the climb, and its parents get no message either.
        if (!g->activeInHierarchy()) break;
        // The parent and the hit-box test are taken before the message, because a receiver may
        // change or destroy the object.
        next = Ref<GameObject>(g->parentObject());
        const bool hitBox = g->GetComponent<HitBox>() != nullptr;
        g->SendMessage("ApplyDamage", amount, SendMessageOptions::DontRequireReceiver);
        if (hitBox) break;
    }
    // Returned even if no receiver took the message; it does not prove that damage was done.
    return Outcome::Message;
}

}  // namespace sk::DamageDelivery
