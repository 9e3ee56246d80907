// VehicleDetector: the local player's link to the vehicle he sits in. Entering and leaving vehicles
// build on it; the character's death and the health display read `CurrentVehicle`.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class VehicleDetector : public Component {
public:
    const char* typeName() const override { return "VehicleDetector"; }

    // The local player's detector.
    static inline WorldStatic<Ref<VehicleDetector>> instance;

    // The vehicle the local player sits in, or none.
    Ref<GameObject> CurrentVehicle;

    void Awake() override;
    void OnDestroy() override;

    // The player leaves the driver's seat without getting out (his character is being removed): the
    // vehicle is told by the message "ReleaseDriver" that nobody drives it now.
    void ReleaseCurrentVehicle();
};

}  // namespace sk
