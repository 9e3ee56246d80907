// Vehicle health, destruction with the occupant, and the wreck.
#include "game/vehicles/VehicleDamage.h"

#include <cmath>

#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/PlayerDamage.h"
#include "game/vehicles/VehicleBehaviour.h"
#include "game/vehicles/VehicleDetector.h"
#include "game/vehicles/VehicleHandler.h"
#include "game/vehicles/VehicleSpawn.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"

namespace sk {

// Keeps a vehicle's health on every client through remote calls and takes the vehicle out at 0.
// ApplyDamage only sends; the two receiving handlers check the call and pass it to damageStep,
// which subtracts the damage and starts the two fades that OnGUI draws. At 0 or below,
// destroyedHere does this client's own part once and FinishIfDead lets the master client alone
// place the wreck and destroy the object. Update asks again each frame while the vehicle is dead,
// which covers a vehicle that arrived dead or a master that changed.
void VehicleDamage::Deserialize(Fields& f) {
    if (f.get("Health", Health) && !(std::isfinite(Health) && Health > 0)) {
        f.error("Health", "must be a positive number");
        Health = 100;
    }
    // Taken after the check above, so a rejected value leaves both health fields at 100.
    MaxHealth = Health;
    f.get("VehicleDeadRagdoll", VehicleDeadRagdoll);
    f.get("bloodyScreen", bloodyScreen);
    f.get("hitMarkTexture", hitMarkTexture);
}

void VehicleDamage::Awake() {
    // Both handlers go under one call name and differ in their arguments: with a damager or
    // without.
    rpc("GetVehicleDamage", &VehicleDamage::GetVehicleDamage);
    rpc("GetVehicleDamage", &VehicleDamage::GetVehicleDamage2);
}

void VehicleDamage::Start() {
    if (VehicleHandler* h = VehicleHandler::instance.in(world()).get()) h->addVehicle(*this);
}

void VehicleDamage::OnDestroy() {
    if (VehicleHandler* h = VehicleHandler::instance.in(world()).get()) h->removeVehicle(*this);
}

NetworkView* VehicleDamage::view() const {
    return GetComponent<NetworkView>();
}

bool VehicleDamage::mine() const {
    NetworkView* v = view();
    // A vehicle without a network view counts as this client's own.
    return !v || v->isMine();
}

namespace {
bool inRoom(World& w) {
    NetworkClient* net = w.findSystem<NetworkClient>();
    return net && net->inRoom();
}
}  // namespace

void VehicleDamage::ApplyDamage(float damage) {
    // Damage is subtracted, so a negative amount would heal, and a NaN would make every later
    // health comparison false.
    if (!(std::isfinite(damage) && damage > 0)) return;
    NetworkView* v = view();
    if (!v || !inRoom(world())) {
        log().warning(str("VehicleDamage: '", gameObject()->name, "' is not in a match; damage not sent"));
        return;
    }
    // Every client sees a kill zone's contact; the vehicle's owner alone reports it.
    if (!v->isMine()) return;
    // Health is not touched here; it changes in the handler when the call arrives.
    v->RPC("GetVehicleDamage", RpcTarget::All, damage);
}

void VehicleDamage::ApplyDamage(float damage, const NetPlayer& damager) {
    if (!(std::isfinite(damage) && damage > 0)) return;  // no hit: nothing to tell anyone
    NetworkView* v = view();
    if (!v || !inRoom(world())) {
        log().warning(str("VehicleDamage: '", gameObject()->name, "' is not in a match; damage not sent"));
        return;
    }
    // There is no ownership test here, but GetVehicleDamage2 accepts the call only when the
    // damager is its sender, so this has to run on the damager's own client.
    v->RPC("GetVehicleDamage", RpcTarget::All, damage, damager);
}

void VehicleDamage::GetVehicleDamage(float damage, const MessageInfo& info) {
    NetworkView* v = view();
    // Without a view nobody counts as the owner, and only the master client's calls pass.
    const bool fromOwner = v && info.sender.actorNumber == v->ownerActorNr();
    if (!(std::isfinite(damage) && damage > 0) || !(fromOwner || info.sender.isMasterClient)) {
        ++refusedCalls;
        log().warning(str("VehicleDamage: \"GetVehicleDamage\" (", damage, ") for '", gameObject()->name,
                          "' from player ", info.sender.actorNumber,
                          !(std::isfinite(damage) && damage > 0)
                              ? ": not a positive finite amount"
                              : ", neither its owner nor the master client",
                          "; refused"));
        return;
    }
    damageStep(damage, nullptr);
}

void VehicleDamage::GetVehicleDamage2(float damage, NetPlayer damager, const MessageInfo& info) {
    // Players can report only their own hits: a call from player 3 that names player 5 as damager
    // is refused.
    if (!(std::isfinite(damage) && damage > 0) || damager.actorNumber != info.sender.actorNumber) {
        ++refusedCalls;
        log().warning(str("VehicleDamage: \"GetVehicleDamage\" (", damage, ", player ", damager.actorNumber,
                          ") for '", gameObject()->name, "' from player ", info.sender.actorNumber,
                          !(std::isfinite(damage) && damage > 0) ? ": not a positive finite amount"
                                                                 : ": the damager is not the sender",
                          "; refused"));
        return;
    }
    log().info("Calling second getvehicledamage function");
    damageStep(damage, &damager);
}

void VehicleDamage::damageStep(float damage, const NetPlayer* damager) {
    // Health may end below 0 (30 - 50 = -20), so the tests for death compare with 0 and not for
    // equality.
    Health -= damage;
    auto* car = GetComponent<VehicleBehaviour>();
    // Starting at 2 while OnGUI caps the opacity at 1 holds the driver's screen effect at full
    // strength for about a third of a second before it fades.
    if (mine() && car && car->IsBeingDriven) fadeValueB = 2;
    // The shooter sees his hit land.
    if (damager && inRoom(world()) && damager->actorNumber == world().system<NetworkClient>().localActor())
        fadeValue = 1;
    if (Health > 0) return;
    destroyedHere(damager);
}

void VehicleDamage::destroyedHere(const NetPlayer* damager) {
    auto* car = GetComponent<VehicleBehaviour>();
    // What concerns this client's own objects happens once, however many late hits follow.
    if (!destroyedHere_) {
        // Set before the work below, so a call that came back here during it would skip this
        // block.
        destroyedHere_ = true;
        if (car) {
            if (VehicleSpawn* origin = car->origin.get()) origin->NotifyVehicleDestroyed();
            GameObject* occupant = car->PlayerInside.get();
            VehicleDetector* detector = VehicleDetector::instance.in(world()).get();
            // Only a player who really sits inside here dies with the vehicle.
            if (occupant && detector && detector->CurrentVehicle.get() == gameObject()) {
                if (auto* pd = occupant->GetComponent<PlayerDamage>()) {
                    if (damager)
                        pd->TotalDamageWithoutRagdoll(10000, *damager);
                    else
                        pd->TotalDamageWithoutRagdoll(10000);
                }
                // The steps after this use the local occupant pointer, so they do not depend on
                // what ExitVehicle leaves in PlayerInside.
                car->ExitVehicle();
                if (auto* pv = occupant->GetComponent<NetworkView>(); pv && inRoom(world()))
                    pv->RPC("HideBody", RpcTarget::All);
            }
            car->PlayerInside = Ref<GameObject>();
            if (RoomMultiplayerMenu* rmm = RoomMultiplayerMenu::instance.in(world()).get())
                rmm->RemoveActiveVehicle(car->kind.name);
        }
    }
    // Outside the once-only block, so a late hit can still finish the vehicle if this client has
    // become master since.
    FinishIfDead();
}

void VehicleDamage::FinishIfDead() {
    if (Health > 0 || FinalDamageCalledAlready || !inRoom(world())) return;
    NetworkClient& net = world().system<NetworkClient>();
    // One client finishes every vehicle: the master client, which created it and sees every hit. A
    // driver who took the car over as the lethal hit flew cannot leave a second wreck, and a master who
    // leaves first hands the job on with the room.
    if (!net.isMasterClient()) return;
    FinalDamageCalledAlready = true;
    // With no wreck template the vehicle is still removed, just without a wreck. The wreck comes
    // first because it takes its position from this object.
    if (!VehicleDeadRagdoll.empty())
        net.InstantiateRoomObject(VehicleDeadRagdoll, transform()->position(), Quaternion{1, 0, 0, 0}, 0);
    net.Destroy(gameObject());
}

void VehicleDamage::TakeOwnerHealth(float ownerHealth) {
    // Only a lower value is taken: at 80 here, 50 from the owner is adopted, while an older 90
    // cannot undo a hit already counted.
    if (!std::isfinite(ownerHealth) || ownerHealth >= Health) return;
    Health = ownerHealth;
    if (Health <= 0) destroyedHere(nullptr);
}

void VehicleDamage::Update() {
    const float dt = time().deltaTime;
    // Each frame removes 2 * dt of what is left: at dt 0.1, 1 becomes 0.8. The cap makes a frame
    // longer than half a second land on 0 instead of going negative.
    fadeValue = fadeValue + (0 - fadeValue) * std::min(1.0f, 2 * dt);
    fadeValueB = fadeValueB + (0 - fadeValueB) * std::min(1.0f, 2 * dt);
    // A vehicle that came to this client at 0 health (its owner changed at the lethal hit) goes now.
    if (Health <= 0) {
        if (!destroyedHere_) destroyedHere(nullptr);
        FinishIfDead();
    }
}

void VehicleDamage::OnGUI() {
    const float w = static_cast<float>(display().width()), h = static_cast<float>(display().height());
    if (mine()) {
        // The fade only approaches 0, so a small threshold ends the drawing.
        if (fadeValueB > 0.01f && !bloodyScreen.empty()) {
            GUI::color = Color(1, 1, 1, std::min(1.0f, fadeValueB));
            GUI::DrawTexture(Rect(0, 0, w, h), bloodyScreen);
            GUI::color = Color(1, 1, 1, 0.9f);
        }
    } else if (fadeValue > 0.01f && !hitMarkTexture.empty()) {
        GUI::color = Color(1, 1, 1, fadeValue);
        // Half of the 26 pixel mark is 13, which centres it: on a display 1920 wide it spans 947
        // to 973.
        GUI::DrawTexture(Rect(static_cast<float>(display().width() / 2 - 13),
                              static_cast<float>(display().height() / 2 - 13), 26, 26),
                         hitMarkTexture);
        // The GUI colour is shared state, so the faded tint must not stay on for whatever is drawn
        // next.
        GUI::color = Color(1, 1, 1, 1);
    }
}

}  // namespace sk
