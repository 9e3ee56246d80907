// VehicleHandler: the map's vehicle list and spawn points. Every client keeps the list of vehicles that
// exist here; the master client creates the first vehicle at every spawn point when the map starts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class VehicleDamage;
class VehicleSpawn;

struct VehicleSpawnPoint {
    Ref<VehicleSpawn> point;
    bool IsBusy = false;
    int team = 0;  // 0: team 1's vehicle, anything else team 2's
};

class VehicleHandler : public Component {
public:
    SK_COMPONENT(VehicleHandler)

    static inline WorldStatic<Ref<VehicleHandler>> instance;

    // Scene data: "SpawnPoints": [{"point": "<object path>", "team": 0}, ...].
    void Deserialize(Fields& f) override;

    std::vector<VehicleSpawnPoint> SpawnPoints;
    std::vector<Ref<VehicleDamage>> Vehicles;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Creates the first vehicle at every spawn point (master client, once per map).
    void InitializeSpawner();
    // The round restart, on every client: the local player gets out of his vehicle (unharmed); the
    // master client then removes every vehicle and wreck and fills every spawn point once again.
    void RestartVehicles();
    void addVehicle(VehicleDamage& v);
    void removeVehicle(VehicleDamage& v);
    // The vehicles that still exist.
    std::vector<VehicleDamage*> vehicles() const;
    // The index of a spawn point in SpawnPoints, or -1.
    int indexOf(const VehicleSpawn& s);
    // Finds the spawn points named in the scene data (once the whole scene exists).
    void resolvePoints();

private:
    void addPending(size_t index, std::string path) { pending_.emplace_back(index, std::move(path)); }
    std::vector<std::pair<size_t, std::string>> pending_;
    bool resolved_ = false;
};

}  // namespace sk
