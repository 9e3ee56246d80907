// VehicleSpawn: a place where the master client creates a vehicle, and creates a new one some seconds
// after its area has become free (the vehicle was destroyed or driven away). The area must be clear
// of vehicles, wrecks and players.
#pragma once

#include <string>

#include "platform/core/Component.h"

namespace sk {

class VehicleBehaviour;

class VehicleSpawn : public Component {
public:
    SK_COMPONENT(VehicleSpawn)

    // Scene data: "VehicleToSpawn" (template name), "TimeToRespawnAfterDestroy".
    void Deserialize(Fields& f) override;

    std::string VehicleToSpawn;
    float TimeToRespawnAfterDestroy = 10;
    float timer = 0;
    int LastSavedTeam = 0;
    static constexpr float kBlockRadius = 10;
    static constexpr float kPlayerClearance = 4;

    void Update() override;

    // Creates a vehicle here for team (0: team 1) on the master client; null elsewhere or on failure.
    GameObject* Spawn(int team);
    void NotifyVehicleDestroyed();
    // No vehicle or wreck within kBlockRadius and no player within kPlayerClearance.
    bool areaFree() const;

    // Every copy of a vehicle learns its spawn point and side from the creation data.
    static void adopt(VehicleBehaviour& vehicle);
};

}  // namespace sk
