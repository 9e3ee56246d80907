// The map's vehicles and their spawn points.
#include "game/vehicles/VehicleHandler.h"

#include <algorithm>

#include "game/vehicles/VehicleBehaviour.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/vehicles/VehicleDetector.h"
#include "game/vehicles/VehicleSpawn.h"
#include "game/vehicles/VehicleWreck.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"

namespace sk {

// Keeps the map's spawn points and a list of its vehicles. Reading the scene data only notes
// object paths in pending_; resolvePoints turns them into references once, from Start or an
// earlier indexOf, and the master client then fills the points. A round restart removes vehicles
// and wrecks, frees the points and runs the same filling again.
void VehicleHandler::Deserialize(Fields& f) {
    SpawnPoints.resize(f.arraySize("SpawnPoints"));
    for (size_t i = 0; i < SpawnPoints.size(); ++i) {
        Fields e = f.element("SpawnPoints", i);
        e.get("team", SpawnPoints[i].team);
        std::string path;
        if (!e.get("point", path) || path.empty()) {
            e.error("point", "names no spawn point object");
            // The entry stays in the list with a null point, so the entries after it keep the
            // index that Spawn sends and adopt looks up.
            continue;
        }
        // Scene objects: the path is looked up from the scene's roots once the scene exists.
        addPending(i, path);
    }
}

void VehicleHandler::Awake() {
    instance.in(world()) = Ref<VehicleHandler>(this);
}

void VehicleHandler::resolvePoints() {
    if (resolved_) return;
    // Set before the lookup, so the paths are searched once; a path not found now leaves its point
    // null for good.
    resolved_ = true;
    for (auto& [index, path] : pending_)
        if (GameObject* o = world().find(path)) {
            if (auto* s = o->GetComponent<VehicleSpawn>()) SpawnPoints[index].point = Ref<VehicleSpawn>(s);
        }
    // Every client knows each point's side, so that a new master client keeps it.
    for (auto& p : SpawnPoints)
        if (VehicleSpawn* s = p.point.get()) s->LastSavedTeam = p.team;
}

void VehicleHandler::Start() {
    resolvePoints();
    NetworkClient* net = world().findSystem<NetworkClient>();
    if (net && net->isMasterClient()) InitializeSpawner();
}

void VehicleHandler::OnDestroy() {
    // Another handler may have taken the slot in its Awake; only the handler still registered
    // clears it.
    if (instance.in(world()) == this) instance.in(world()) = Ref<VehicleHandler>();
}

void VehicleHandler::InitializeSpawner() {
    for (auto& p : SpawnPoints) {
        VehicleSpawn* s = p.point.get();
        // IsBusy lets a second call pass over points already filled. RestartVehicles has to clear
        // it first.
        if (!s || p.IsBusy) continue;
        s->Spawn(p.team);
        p.IsBusy = true;
    }
}

void VehicleHandler::RestartVehicles() {
    if (VehicleDetector* d = VehicleDetector::instance.in(world()).get())
        if (GameObject* v = d->CurrentVehicle.get()) {
            if (auto* car = v->GetComponent<VehicleBehaviour>())
                car->ExitVehicle();
            else
                d->leaveVehicle();
        }
    NetworkClient* net = world().findSystem<NetworkClient>();
    if (!net || !net->isMasterClient()) return;
    // vehicles() returns a separate vector, so entries may leave Vehicles during the loop without
    // disturbing it.
    for (VehicleDamage* v : vehicles()) {
        v->FinalDamageCalledAlready = true;  // removed, not destroyed: no wreck
        net->Destroy(v->gameObject());
    }
    for (VehicleWreck* w : world().findObjectsOfType<VehicleWreck>())
        if (!w->gameObject()->destroying()) net->Destroy(w->gameObject());
    for (auto& p : SpawnPoints) {
        p.IsBusy = false;
        // Starts the point's period afresh, so time counted before the restart does not bring the
        // next attempt forward.
        if (VehicleSpawn* s = p.point.get()) s->NotifyVehicleDestroyed();
    }
    InitializeSpawner();
}

void VehicleHandler::addVehicle(VehicleDamage& v) {
    for (auto& r : Vehicles)
        if (r.get() == &v) return;
    Vehicles.emplace_back(&v);
}

void VehicleHandler::removeVehicle(VehicleDamage& v) {
    // Entries whose vehicle is already gone are dropped in the same pass.
    std::erase_if(Vehicles, [&](const Ref<VehicleDamage>& r) { return !r || r.get() == &v; });
}

std::vector<VehicleDamage*> VehicleHandler::vehicles() const {
    std::vector<VehicleDamage*> out;
    for (auto& r : Vehicles)
        if (VehicleDamage* v = r.get(); v && !v->gameObject()->destroying()) out.push_back(v);
    return out;
}

int VehicleHandler::indexOf(const VehicleSpawn& s) {
    // A vehicle may be created or adopted before Start has run here; without this, its point would
    // not be found.
    resolvePoints();
    for (size_t i = 0; i < SpawnPoints.size(); ++i)
        if (SpawnPoints[i].point.get() == &s) return static_cast<int>(i);
    return -1;
}

}  // namespace sk
