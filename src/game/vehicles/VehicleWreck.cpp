// Wrecks expire on their owner's word.
#include "game/vehicles/VehicleWreck.h"

#include <cmath>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"

namespace sk {

// Gives a wreck a limited life: Start fixes the expiry time, and Update removes the object after
// it, through its owner in a room or locally otherwise.
void VehicleWreck::Deserialize(Fields& f) {
    if (f.get("lifetime", lifetime) && !(std::isfinite(lifetime) && lifetime > 0)) {
        f.error("lifetime", "must be a positive number of seconds");
        // The rejected value is already in the field, so the default is put back.
        lifetime = 30;
    }
}

void VehicleWreck::Start() {
    expiresAt_ = time().time + lifetime;
}

void VehicleWreck::Update() {
    if (time().time < expiresAt_ || gameObject()->destroying()) return;
    auto* view = GetComponent<NetworkView>();
    NetworkClient* net = world().findSystem<NetworkClient>();
    if (!view || !net || !net->inRoom()) {
        world().destroy(gameObject());
        return;
    }
    // Other clients only wait; one that becomes owner later removes the wreck then.
    if (view->isMine()) net->Destroy(view);
}

}  // namespace sk
