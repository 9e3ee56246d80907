// The local player's vehicle link.
#include "game/vehicles/VehicleDetector.h"

#include "platform/core/GameObject.h"
#include "platform/net/NetworkView.h"

namespace sk {

void VehicleDetector::Awake() {
    // Only the local player's character keeps its detector switched on (remote copies disable it).
    auto* view = GetComponentInParent<NetworkView>();
    if (!view || view->isMine()) instance = Ref<VehicleDetector>(this);
}

void VehicleDetector::OnDestroy() {
    if (instance.get() == this) instance = Ref<VehicleDetector>();
}

void VehicleDetector::ReleaseCurrentVehicle() {
    if (GameObject* vehicle = CurrentVehicle.get())
        vehicle->SendMessage("ReleaseDriver", {}, SendMessageOptions::DontRequireReceiver);
}

}  // namespace sk
