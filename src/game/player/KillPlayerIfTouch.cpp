// The hazard's contact: deadly to the local player's own character and to vehicles.
#include "game/player/KillPlayerIfTouch.h"

#include "game/player/PlayerDamage.h"
#include "game/player/PlayerNetworkController.h"
#include "game/vehicles/VehicleDamage.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collision.h"

namespace sk {

void KillPlayerIfTouch::OnCollisionEnter(const Collision& collision) {
    if (GameObject* other = collision.gameObject()) touched(*other);
}

void KillPlayerIfTouch::touched(GameObject& other) {
    if (other.GetComponent<PlayerNetworkController>()) {
        // Every client sees the contact, but only the character's own client reports it: a bystander's
        // report would name his own player as the killer.
        auto* view = other.GetComponent<NetworkView>();
        if (view && !view->isMine()) return;
        if (auto* pd = other.GetComponent<PlayerDamage>()) pd->TotalDamage(100000);
    }
    if (auto* vd = other.GetComponent<VehicleDamage>()) vd->ApplyDamage(100000);
}

}  // namespace sk
