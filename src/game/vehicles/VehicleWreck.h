// VehicleWreck: what a destroyed vehicle leaves behind, a room object the master client created. The
// master client removes it from every client after `lifetime` seconds.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class VehicleWreck : public Component {
public:
    SK_COMPONENT(VehicleWreck)

    // Template data: "lifetime".
    void Deserialize(Fields& f) override;
    float lifetime = 30;

    void Start() override;
    void Update() override;

private:
    double expiresAt_ = 0;
};

}  // namespace sk
