// VehicleWreck: what a destroyed vehicle leaves behind, a networked object of the client that owned the
// vehicle. Its owner removes it from every client after `lifetime` seconds.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class VehicleWreck : public Component {
public:
    const char* typeName() const override { return "VehicleWreck"; }

    // Template data: "lifetime".
    void Deserialize(Fields& f) override;
    float lifetime = 30;

    void Start() override;
    void Update() override;

private:
    double expiresAt_ = 0;
};

}  // namespace sk
