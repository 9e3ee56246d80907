// The local player's vehicle entry, the chase camera and the vehicle link.
#include "game/vehicles/VehicleDetector.h"

#include <algorithm>

#include "game/accounts/AccountUtility.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/GameResources.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/ui/Settings.h"
#include "game/vehicles/VehicleBehaviour.h"
#include "game/vehicles/VehicleDamage.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Physics.h"

namespace sk {

void VehicleDetector::Deserialize(Fields& f) {
    f.get("maxInteractDistance", maxInteractDistance);
    f.get("VerticalOffset", VerticalOffset);
    f.get("ObjectsToDisableWhenUsingVehicle", ObjectsToDisableWhenUsingVehicle);
}

void VehicleDetector::showOnFootObjects(bool show) {
    if (show) {
        for (auto& o : hidden_)
            if (GameObject* g = o.get()) g->SetActive(true);
        hidden_.clear();
        return;
    }
    for (const std::string& path : ObjectsToDisableWhenUsingVehicle)
        if (Transform* t = transform()->Find(path); t && t->gameObject()->activeSelf()) {
            t->gameObject()->SetActive(false);
            hidden_.emplace_back(t->gameObject());
        }
}

void VehicleDetector::Awake() {
    OriginalPos = transform()->localPosition;
    // Only the local player's character keeps its detector switched on (remote copies disable it).
    auto* view = GetComponentInParent<NetworkView>();
    if (view && !view->isMine()) return;
    instance.in(world()) = Ref<VehicleDetector>(this);
    // The team choice asks whether the local player sits in a vehicle.
    if (RoomMultiplayerMenu* rmm = RoomMultiplayerMenu::instance.in(world()).get()) {
        World* w = &world();
        rmm->isInVehicle = [w] {
            VehicleDetector* d = VehicleDetector::instance.in(*w).get();
            return d && d->CurrentVehicle;
        };
    }
}

void VehicleDetector::OnDestroy() {
    // Removed in a seat (the scene went): the settings outlive the character and must not keep the
    // look suspended into the next scene.
    restoreOnFoot();
    if (instance.in(world()) == this) instance.in(world()) = Ref<VehicleDetector>();
}

void VehicleDetector::OnLeftRoom() {
    if (CurrentVehicle) ReleaseCurrentVehicle();
}

void VehicleDetector::OnDisconnected(const std::string&) {
    if (CurrentVehicle) ReleaseCurrentVehicle();
}

void VehicleDetector::takeSeat(GameObject* vehicle, CameraMode cameraMode) {
    CurrentVehicle = vehicle;
    mode = cameraMode;
    if (seated_) return;  // a second entry call keeps what the first took
    seated_ = true;
    if (Settings* s = Settings::of(world())) s->SuspendSensitivity();
    // The chase camera turns with the mouse: the cursor is locked and hidden while seated.
    Display& display = world().system<Display>();
    cursorLockBefore_ = display.cursorLock();
    cursorVisibleBefore_ = display.cursorVisible();
    display.setCursorLock(CursorLockMode::Locked);
    display.setCursorVisible(false);
}

void VehicleDetector::restoreOnFoot() {
    if (!seated_) return;
    seated_ = false;
    if (Settings* s = Settings::of(world())) s->RestoreSensitivity();
    // A screen that freed the cursor while the player sat (the menu, the team choice) keeps it free,
    // and a free cursor is shown.
    Display& display = world().system<Display>();
    if (display.cursorLock() == CursorLockMode::Locked) {
        display.setCursorLock(cursorLockBefore_);
        display.setCursorVisible(cursorVisibleBefore_);
    } else {
        display.setCursorVisible(true);
    }
}

GameObject* VehicleDetector::playerRoot() const {
    Transform* t = transform();
    while (t->parent())
        t = t->parent();
    return t->gameObject();
}

void VehicleDetector::showPrompt(const std::string& text, double seconds) {
    prompt = text;
    promptUntil = time().time + seconds;
}

void VehicleDetector::ReleaseCurrentVehicle() {
    if (GameObject* vehicle = CurrentVehicle.get())
        vehicle->SendMessage("ReleaseDriver", {}, SendMessageOptions::DontRequireReceiver);
    leaveVehicle();
}

void VehicleDetector::leaveVehicle() {
    if (CurrentVehicle) leftFrame_ = time().frameCount;
    CurrentVehicle = Ref<GameObject>();
    restoreOnFoot();
    if (mode != CameraMode::FPS) {
        mode = CameraMode::FPS;
        transform()->localPosition = OriginalPos;
        transform()->localRotation = Quaternion{1, 0, 0, 0};
    }
}

void VehicleDetector::Update() {
    if (!prompt.empty() && time().time >= promptUntil) prompt.clear();
    // In a vehicle the on-foot weapons are put away (they would fire from the chase camera).
    showOnFootObjects(mode == CameraMode::FPS);
    if (mode != CameraMode::FPS || CurrentVehicle) return;
    finishPendingEntry();
    if (!CurrentVehicle) lookForVehicle();
}

void VehicleDetector::finishPendingEntry() {
    GameObject* object = pending_.get();
    if (!object) return;
    auto* vehicle = object->GetComponent<VehicleBehaviour>();
    NetworkView* view = vehicle ? vehicle->view() : nullptr;
    NetworkClient* net = world().findSystem<NetworkClient>();
    const bool stale = !vehicle || !view || object->destroying() || time().time >= pendingUntil_ ||
                       vehicle->IsBeingDriven || !net || !net->inRoom();
    if (stale) {
        pending_ = Ref<GameObject>();
        return;
    }
    if (!view->isMine()) {
        // Handed to another player first: this request has lost.
        if (view->epoch() != pendingEpoch_) pending_ = Ref<GameObject>();
        return;  // still on its way
    }
    pending_ = Ref<GameObject>();
    if (auto* damage = vehicle->GetComponent<VehicleDamage>(); damage && damage->Health <= 0) return;
    std::string myTeam;
    net->localPlayer().get(MatchKeys::TeamName, myTeam);
    RoomMultiplayerMenu* rmm = RoomMultiplayerMenu::instance.in(world()).get();
    if (!rmm || rmm->AllowVehicleStealing) vehicle->teamName = myTeam;
    enter(*vehicle);
}

void VehicleDetector::LateUpdate() {
    if (mode == CameraMode::FPS) return;
    GameObject* vehicle = CurrentVehicle.get();
    auto* car = vehicle ? vehicle->GetComponent<VehicleBehaviour>() : nullptr;
    if (!car) {
        leaveVehicle();
        return;
    }
    const float turn = chaseSensitivity();
    x -= input().axis("Mouse Y") * turn;
    y += input().axis("Mouse X") * turn;
    if (mode == CameraMode::HelicopterChase) {
        // Behind and above the helicopter; the view turns up to 70 degrees either side of its heading.
        const Transform* h = vehicle->transform();
        x = std::clamp(x, -80.0f, 80.0f);
        y = std::clamp(y, -70.0f, 70.0f);
        transform()->setPosition(h->position() - h->forward() * 6.0f + Vec3::up * VerticalOffset);
        transform()->setRotation(Quat::Euler(x, h->eulerAngles().y + y, transform()->eulerAngles().z));
        return;
    }
    const Transform* t = car->turret ? car->turret.get() : vehicle->transform();
    x = std::clamp(x, -80.0f, 20.0f);
    transform()->setPosition(t->position() - t->forward() * 8.0f - t->right() * 2.0f + Vec3::up * 2.0f);
    transform()->setRotation(Quat::Euler(x, y, transform()->eulerAngles().z));
}

float VehicleDetector::chaseSensitivity() {
    // The on-foot look stands still while seated (its sensitivity is 0); the player's own choice is
    // kept beside it, and a change made while seated turns the chase camera at once.
    const Settings* s = Settings::of(world());
    return s && s->OriginalSensitivity > 0 ? s->OriginalSensitivity : Settings::kDefaultSensitivity;
}

std::string VehicleDetector::rankPrompt(int level) {
    return str("Cannot use until Rank ", level);
}

bool VehicleDetector::levelAllows(GameObject& object) {
    const auto* req = object.GetComponentInParent<LevelRequirement>();
    if (!req || AccountUtility::IsEnoughLevel(Authentication::MyAccount.in(world()), req->Level)) return true;
    showPrompt(rankPrompt(req->Level));
    return false;
}

void VehicleDetector::lookForVehicle() {
    RaycastHit hit;
    if (!physics().raycast(transform()->position(), transform()->forward(), hit, maxInteractDistance)) return;
    GameObject* target = hit.collider->gameObject();
    if (!levelAllows(*target)) return;
    auto* vehicle = target->GetComponentInParent<VehicleBehaviour>();
    if (!vehicle || vehicle->IsBeingDriven) {
        // A locked object the player may use now, but nothing to enter: its old prompt goes.
        if (target->GetComponentInParent<LevelRequirement>()) prompt.clear();
        return;
    }
    interactWith(*vehicle, input().keyDown("e"));
}

VehicleDetector::Interaction VehicleDetector::interactWith(VehicleBehaviour& vehicle, bool pressed) {
    if (CurrentVehicle) return Interaction::None;
    // Below the vehicle's rank nothing else happens (no prompt to enter, no request, no entry).
    if (!levelAllows(*vehicle.gameObject())) return Interaction::Refused;
    if (vehicle.IsBeingDriven) return Interaction::None;
    // The E press that just got the player out of a vehicle does not get him in again.
    if (pressed && leftFrame_ == time().frameCount) pressed = false;
    // A wreck-to-be is nobody's ride.
    if (auto* damage = vehicle.GetComponent<VehicleDamage>(); damage && damage->Health <= 0)
        return Interaction::None;
    RoomMultiplayerMenu* rmm = RoomMultiplayerMenu::instance.in(world()).get();
    NetworkClient* net = world().findSystem<NetworkClient>();
    std::string myTeam;
    if (net && net->inRoom()) net->localPlayer().get(MatchKeys::TeamName, myTeam);
    const bool stealing = !rmm || rmm->AllowVehicleStealing;
    if (!stealing && vehicle.teamName != myTeam) return Interaction::None;
    if (prompt.empty()) showPrompt("[E] To Enter");
    if (!pressed) return Interaction::Prompted;
    // One vehicle of a kind at a time: the one this player took last must be gone first.
    if (rmm)
        for (const VehicleKind& k : rmm->ActiveVehicles)
            if (k.name == vehicle.kind.name && k.actor && k.actor.get() != vehicle.gameObject()) {
                showPrompt("Your other Vehicle is still active!");
                return Interaction::Refused;
            }
    NetworkView* view = vehicle.view();
    if (view && !view->isMine()) {
        // Asked once; the holder hands it over only while nobody drives it, and to the first who asked.
        // The player gets in as soon as it is ours.
        if (pending_.get() != vehicle.gameObject() || time().time >= pendingUntil_) {
            pending_ = vehicle.gameObject();
            pendingUntil_ = time().time + kRequestSeconds;
            pendingEpoch_ = view->epoch();
            view->RequestOwnership();
        }
        return Interaction::OwnershipRequested;
    }
    // A vehicle of ours whose hand-over to another player is under way is his.
    if (vehicle.handingOver()) return Interaction::None;
    pending_ = Ref<GameObject>();
    if (stealing && net && net->inRoom()) vehicle.teamName = myTeam;
    enter(vehicle);
    return Interaction::Entered;
}

void VehicleDetector::enter(VehicleBehaviour& vehicle) {
    vehicle.EnterVehicle();
    if (RoomMultiplayerMenu* rmm = RoomMultiplayerMenu::instance.in(world()).get()) {
        const bool listed =
            std::any_of(rmm->ActiveVehicles.begin(), rmm->ActiveVehicles.end(),
                        [&](const VehicleKind& k) { return k.actor.get() == vehicle.gameObject(); });
        if (!listed) {
            std::erase_if(rmm->ActiveVehicles,
                          [&](const VehicleKind& k) { return k.name == vehicle.kind.name; });
            rmm->ActiveVehicles.push_back(VehicleKind{vehicle.kind.name, vehicle.gameObject()});
        }
    }
    GameObject* root = playerRoot();
    if (auto* view = root->GetComponent<NetworkView>(); view && vehicle.view())
        if (NetworkClient* net = world().findSystem<NetworkClient>(); net && net->inRoom())
            view->RPC("SetOnVehicle", RpcTarget::AllBuffered, vehicle.view()->viewID);
    vehicle.PlayerInside = root;
    if (auto* cc = root->GetComponent<CharacterController>()) cc->setEnabled(false);
    x = 0;
    // The helicopter camera's yaw is about the helicopter's heading; the car's is a world heading.
    y = mode == CameraMode::HelicopterChase ? 0.0f : vehicle.transform()->eulerAngles().y;
}

void VehicleDetector::OnGUI() {
    if (prompt.empty()) return;
    const float w = static_cast<float>(display().width()), h = static_cast<float>(display().height());
    GUI::Label(Rect(w / 2 - 150, h * 0.7f, 300, 30), prompt);
}

}  // namespace sk
