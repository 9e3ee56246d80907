// DamageDelivery: how a bullet or an explosion hands its damage to what it reached: an enemy vehicle's
// VehicleDamage with the local player as damager, or the "ApplyDamage" message to the object and its
// ancestors up to the nearest hit box (no receiver needed). Vehicles of the local player's own team
// take nothing.
#pragma once

#include <string>

namespace sk {

class GameObject;
class VehicleDamage;
class World;

namespace DamageDelivery {

// The local player's "TeamName", "" outside a room.
std::string localTeam(World& world);
// The vehicle's damage component when `hit` or an ancestor belongs to a vehicle, else null.
VehicleDamage* vehicleOf(GameObject& hit);
// The vehicle tells a team and it is not the local player's.
bool isEnemyVehicle(const VehicleDamage& vehicle, World& world);
// Result of one delivery.
enum class Outcome { Vehicle, FriendlyVehicle, Message };
// `weapon` names what dealt the damage (a weapon's name, or "" when unknown).
Outcome deliver(GameObject& hit, float amount, const std::string& weapon = {});
// The weapon whose damage last reached this character (its root) on this client, "" for none.
std::string lastWeaponOn(GameObject& character);

}  // namespace DamageDelivery

}  // namespace sk
