// NetworkedShot: a vehicle's shell that exists on every client as one networked object. The shooter's
// copy deals the damage; every other copy flies and bursts as a harmless look-alike. Once the shell is
// spent its owner removes it from every client, so the room's object table does not fill with shells.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class NetworkedShot : public Component {
public:
    const char* typeName() const override { return "NetworkedShot"; }

    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void release();
    bool released_ = false;
};

}  // namespace sk
