// NetworkedShot: a vehicle's shell that exists on every client as one networked object. The shooter's
// copy deals the damage; every other copy flies and bursts as a harmless look-alike. Once the shell is
// spent its owner removes it from every client, so the room's object table does not fill with shells.
// Every copy starts at the same speed from the same muzzle, so all of them fly the same path.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class NetworkedShot : public Component {
public:
    SK_COMPONENT(NetworkedShot)

    // Template data: "speed" (units per second along the shell's forward direction at its start).
    void Deserialize(Fields& f) override;
    float speed = 150;

    void Awake() override;
    void Start() override;
    // Looks ahead along the step's flight: a shell faster than what it flies at bursts on it rather
    // than passing through between two steps.
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void release();
    bool released_ = false;
};

}  // namespace sk
