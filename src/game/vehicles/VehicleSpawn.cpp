// Creating and re-creating vehicles at a spawn point.
#include "game/vehicles/VehicleSpawn.h"

#include <cmath>

#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/PlayerNetworkController.h"
#include "game/vehicles/VehicleBehaviour.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/vehicles/VehicleHandler.h"
#include "game/vehicles/VehicleWreck.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"

namespace sk {

namespace {
// Creates vehicles at a spawn point on the master client, and tries again whenever the timer
// reaches the period and the area is clear. Spawn sends the point's index in the handler's list
// and the side as creation data, and adopt reads both back on a copy of the vehicle to set its
// origin and team name. The number and order of these values must therefore match in the two
// methods.
std::string teamNameFor(World& world, int team) {
    RoomMultiplayerMenu* rmm = RoomMultiplayerMenu::instance.in(world).get();
    if (!rmm) return team == 0 ? "Soldier" : "Zombie";
    return team == 0 ? rmm->team_1.teamName : rmm->team_2.teamName;
}
}  // namespace

void VehicleSpawn::Deserialize(Fields& f) {
    f.get("VehicleToSpawn", VehicleToSpawn);
    // Read into a local first, so a rejected value leaves the field at its default.
    float period = TimeToRespawnAfterDestroy;
    if (f.get("TimeToRespawnAfterDestroy", period)) {
        if (std::isfinite(period) && period > 0)
            TimeToRespawnAfterDestroy = period;
        else
            f.error("TimeToRespawnAfterDestroy", "must be a positive number of seconds");
    }
}

bool VehicleSpawn::areaFree() const {
    const Vector3 here = transform()->position();
    // A vehicle already being destroyed is left out by vehicles() and does not block the point.
    if (VehicleHandler* h = VehicleHandler::instance.in(world()).get())
        for (VehicleDamage* v : h->vehicles())
            if (Vec3::Distance(v->transform()->position(), here) <= kBlockRadius) return false;
    for (VehicleWreck* w : world().findObjectsOfType<VehicleWreck>())
        if (Vec3::Distance(w->transform()->position(), here) <= kBlockRadius) return false;
    for (PlayerNetworkController* p : world().findObjectsOfType<PlayerNetworkController>())
        if (Vec3::Distance(p->transform()->position(), here) <= kPlayerClearance) return false;
    return true;
}

void VehicleSpawn::Update() {
    // Every client keeps the period, so that a new master client goes on where the old one was.
    timer += time().deltaTime;
    if (timer < TimeToRespawnAfterDestroy) return;
    // Reset before the area is tested, so a blocked point waits a whole further period: with 10
    // seconds, a failed test at 10 is followed by one at about 20.
    timer = 0;
    NetworkClient* net = world().findSystem<NetworkClient>();
    if (net && net->isMasterClient() && areaFree()) Spawn(LastSavedTeam);
}

GameObject* VehicleSpawn::Spawn(int team) {
    // Stored before the master check, so a call on another client still updates the side used by
    // later respawns.
    LastSavedTeam = team;
    NetworkClient* net = world().findSystem<NetworkClient>();
    if (!net || !net->isMasterClient()) return nullptr;
    VehicleHandler* h = VehicleHandler::instance.in(world()).get();
    // Without a handler, or for a point not in its list, the index is -1, which adopt rejects.
    const int index = h ? h->indexOf(*this) : -1;
    GameObject* o = net->InstantiateRoomObject(VehicleToSpawn, transform()->position(),
                                               transform()->rotation(), 0, {NetValue(index), NetValue(team)});
    if (!o) {
        log().error(str("VehicleSpawn: '", gameObject()->name, "' could not create '", VehicleToSpawn, "'"));
        return nullptr;
    }
    if (auto* car = o->GetComponent<VehicleBehaviour>()) {
        // Set directly on the creator's copy; adopt fills only an origin or team name that is
        // still unset.
        car->origin = Ref<VehicleSpawn>(this);
        car->teamName = teamNameFor(world(), team);
    }
    return o;
}

void VehicleSpawn::NotifyVehicleDestroyed() {
    timer = 0;
}

void VehicleSpawn::adopt(VehicleBehaviour& vehicle) {
    NetworkView* view = vehicle.view();
    VehicleHandler* h = VehicleHandler::instance.in(vehicle.world()).get();
    if (!view || !h || view->instantiationData.size() != 2) return;
    int index = -1, team = 0;
    if (!netValueAs(view->instantiationData[0], index) || !netValueAs(view->instantiationData[1], team))
        return;
    // The copy can be adopted before the handler's Start, when the points would still be null.
    h->resolvePoints();
    // The index comes from creation data, so it is checked against this client's list before use.
    // Out of range, neither origin nor team name is set.
    if (index < 0 || index >= static_cast<int>(h->SpawnPoints.size())) return;
    if (!vehicle.origin) vehicle.origin = h->SpawnPoints[static_cast<size_t>(index)].point;
    if (vehicle.teamName.empty()) vehicle.teamName = teamNameFor(vehicle.world(), team);
}

}  // namespace sk
