// Replication of a player character: what each kind of copy switches off, the per-tick stream, the
// easing of remote copies, spawn protection, team-mates, weapon shot relays and vehicle seats.
#include "game/player/PlayerNetworkController.h"
#include "game/vehicles/PlayerSync.h"

#include <cmath>

#include "game/accounts/GameResources.h"
#include "game/match/GameModes.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/CharacterAnimation.h"
#include "game/player/PlayerDamage.h"
#include "game/player/SpawnProtection.h"
#include "game/vehicles/VehicleDetector.h"
#include "platform/anim/Animation.h"
#include "platform/anim/AnimationState.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Renderer.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"

namespace sk {

namespace {

// An empty path means the root itself, so a template can list the character object. A path that
// leads nowhere gives null, and the callers skip it.
GameObject* findBelow(GameObject& root, const std::string& path) {
    Transform* t = path.empty() ? root.transform() : root.transform()->Find(path);
    return t ? t->gameObject() : nullptr;
}

// Every component of that type name in the tree, inactive objects included.
void collectNamed(GameObject& o, const std::string& type, std::vector<Component*>& out) {
    // Adds the object's own components before going down to the children. Components no longer
    // alive are passed over, so a repeated sweep does not pick them up again.
    for (auto& c : o.components())
        if (c->alive() && type == c->typeName()) out.push_back(c.get());
    for (Transform* child : o.transform()->children())
        collectNamed(*child->gameObject(), type, out);
}

// Takes the first match in the order of collectNamed: parents before children, siblings in child
// order. With two components of the same type name, the one met first on that walk wins.
Component* findNamed(GameObject& root, const std::string& type) {
    std::vector<Component*> found;
    collectNamed(root, type, found);
    return found.empty() ? nullptr : found.front();
}

// The names a remote client may ask for. SyncWeaponsRPC turns the received string into a message
// name, so a new relay has to be added here as well as to the sending side, or the receivers log
// it and drop it.
bool isWeaponRelay(const std::string& name) {
    return name == "syncMachineGun" || name == "syncShotGun" || name == "syncGrenadeLauncher" ||
           name == "syncKnife";
}

}  // namespace

void PlayerNetworkController::Deserialize(Fields& f) {
    f.getRef("lookTarget", lookTarget);
    f.getRef("thirdPersonWeapons", thirdPersonWeapons);
    f.getRef("shoulderR", shoulderR);
    f.getRef("shoulderL", shoulderL);
    f.getRef("headLookController", headLookController);
    f.get("remoteObjectsToDeactivate", remoteObjectsToDeactivate);
    f.get("localObjectsToDeactivate", localObjectsToDeactivate);
    f.get("remoteScriptsToDeactivate", remoteScriptsToDeactivate);
    f.get("localScriptsToDeactivate", localScriptsToDeactivate);
    f.get("RenderersToDisableOnEnterVehicle", RenderersToDisableOnEnterVehicle);
    Fields speed = f.child("animationSpeed");
    speed.get("walkSpeed", animationSpeed.walkSpeed);
    speed.get("runSpeed", animationSpeed.runSpeed);
    speed.get("crouchSpeed", animationSpeed.crouchSpeed);
    speed.get("proneSpeed", animationSpeed.proneSpeed);
}

NetworkClient& PlayerNetworkController::net() const {
    return world().system<NetworkClient>();
}

// A character without a NetworkView counts as the owner's copy, so an offline character runs the
// owner's branches throughout.
bool PlayerNetworkController::isOwnerCopy() const {
    auto* v = GetComponent<NetworkView>();
    return !v || v->isMine();
}

// Searched afresh on every call and not cached; null when the tree has no such component, which
// the callers accept.
GameObject* PlayerNetworkController::weaponManager() const {
    Component* c = findNamed(*gameObject(), "WeaponManager");
    return c ? c->gameObject() : nullptr;
}

// Runs in Awake and again through ReDeactivatePlayerObjects, so it must bear repetition: objects
// already off are set off again, and components destroyed earlier are no longer collected.
void PlayerNetworkController::deactivateLocal() {
    GameObject& root = *gameObject();
    for (auto& path : localObjectsToDeactivate)
        if (GameObject* o = findBelow(root, path)) o->SetActive(false);
    // The matches are gathered completely before the first is destroyed, so the walk over the
    // component lists is over when they start to change.
    for (auto& type : localScriptsToDeactivate) {
        std::vector<Component*> found;
        collectNamed(root, type, found);
        for (Component* c : found)
            world().destroy(c);
    }
}

void PlayerNetworkController::Awake() {
    // Decided once. Update, OnGUI and ReDeactivatePlayerObjects use this stored value, so a later
    // change of the view's ownership does not switch the copy's role.
    isOwner_ = isOwnerCopy();
    GameObject& root = *gameObject();
    // The movement capsule only moves the character; the body parts take the hits. On every copy the
    // capsule lets shots and blasts through, so whoever shoots reaches the hit boxes inside it.
    if (root.GetComponent<CharacterController>()) root.layer = Physics::IgnoreRaycastLayer;
    // Has to be found before the branch below, because the remote branch reads its hit boxes.
    playerDamage = GetComponent<PlayerDamage>();
    characterAnimation = root.GetComponentInChildren<CharacterAnimation>(true);
    drawPlayerName = findNamed(root, "DrawPlayerName");

    rpc("SyncWeaponsRPC", &PlayerNetworkController::SyncWeaponsRPC);
    // The seat calls are bound to the wrappers that check the sender. Binding SetOnVehicle or
    // TeleportPosition directly would skip that check.
    rpc("SetOnVehicle", &PlayerNetworkController::SetOnVehicleCall);
    rpc("TeleportPosition", &PlayerNetworkController::TeleportPositionCall);
    rpc("HideBody", &PlayerNetworkController::HideBody);

    if (isOwner_) {
        deactivateLocal();
        // The owner's body does not aim its head.
        if (GameObject* head = headLookController.get())
            if (Component* c = findNamed(*head, "HeadLookController"); c && c->gameObject() == head)
                world().destroy(c);
    } else {
        if (auto* detector = root.GetComponentInChildren<VehicleDetector>(true)) detector->setEnabled(false);
        // The first-person weapons belong to the owner's view only.
        if (GameObject* manager = weaponManager())
            for (Transform* child : manager->transform()->children())
                child->gameObject()->SetActive(false);
        // Only remote copies put their hit boxes in this list, so setBodyShown takes the body
        // parts out of play there, while on the owner's copy Awake adds nothing for it to switch.
        if (PlayerDamage* pd = playerDamage.get())
            for (auto& h : pd->hitBoxes)
                if (Collider* c = h.box.get()) objectsToShiftOnEnterExitVehicle.emplace_back(c->gameObject());
        for (auto& path : remoteObjectsToDeactivate)
            if (GameObject* o = findBelow(root, path)) o->SetActive(false);
        // Comes after the lookups by type name above, since a type listed here may be one that
        // they need to find.
        for (auto& type : remoteScriptsToDeactivate) {
            std::vector<Component*> found;
            collectNamed(root, type, found);
            for (Component* c : found)
                world().destroy(c);
        }
        root.tag = "Remote";
        // Follows the deactivation loop on purpose: the look target may have been switched off by
        // it, and easeRemote moves this object on every remote copy.
        if (Transform* look = lookTarget.get(); look && !look->gameObject()->activeSelf())
            look->gameObject()->SetActive(true);
    }
    // Without an object tagged "Network" rmm stays null; Update then treats the character as
    // outside team play and hides the name tag.
    if (GameObject* network = world().findWithTag("Network"))
        rmm = network->GetComponent<RoomMultiplayerMenu>();
}

void PlayerNetworkController::ReDeactivatePlayerObjects() {
    if (isOwner_) deactivateLocal();
}

void PlayerNetworkController::Start() {
    if (GameResources* res = GameResources::instance.in(world()).get()) res->addActor(this);

    // Spawn barriers: a character passes its own team's (every one in free-for-all).
    std::string mode, ownerTeam;
    if (net().inRoom()) {
        net().room()->get(MatchKeys::GameMode, mode);
        // The team is that of the player who owns the character, not of this client, so each copy
        // opens the same barriers. It is read once here; a later team change does not alter the
        // chosen barriers.
        if (auto* v = GetComponent<NetworkView>())
            v->owner().get(MatchKeys::TeamName, ownerTeam);
        else
            net().localPlayer().get(MatchKeys::TeamName, ownerTeam);
    }
    for (SpawnProtection* barrier : world().findObjectsOfType<SpawnProtection>()) {
        // In TDM a character of team "A" takes the barriers whose Team is "A" and still collides
        // with those of "B". In DM every barrier is taken, in any other mode none.
        const bool take = mode == GameModes::TDM ? barrier->Team == ownerTeam : mode == GameModes::DM;
        if (!take) continue;
        if (auto* c = barrier->GetComponent<Collider>()) ProtectionColliders.emplace_back(c);
    }
    // The exemption holds for this pair of colliders only, so other characters still meet the
    // barrier.
    if (auto* mine = GetComponent<Collider>())
        for (auto& c : ProtectionColliders)
            if (Collider* barrier = c.get()) physics().ignoreCollision(*barrier, *mine);
}

void PlayerNetworkController::OnDestroy() {
    // Undoes the registration made in Start. The registry may already be gone when the world is
    // torn down, hence the test.
    if (GameResources* res = GameResources::instance.in(world()).get()) res->removeActor(this);
}

void PlayerNetworkController::Update() {
    const float dt = time().deltaTime;
    vehicleTransitionTimer += dt;
    if (isOwner_) {
        // The flag is recomputed from the timer every frame, so protection is started again by
        // setting the timer, not the flag. From 5 seconds at 0.02 s a frame it lasts about 250
        // frames. Remote copies never count; they take the flag from the stream.
        SpawnProtectionTimer -= dt;
        if (SpawnProtectionTimer <= 0) {
            IsSpawnProtected = false;
            SpawnProtectionTimer = 0;
        } else {
            IsSpawnProtected = true;
        }
    } else {
        // Until the first complete state arrives the target is the initial correctPlayerPos, (0,
        // -100, 0), so a new remote copy drifts towards that point first.
        easeRemote(dt);
        if (gameObject()->name != PlayerName) gameObject()->name = PlayerName;
        if (RoomMultiplayerMenu* m = rmm.get(); m && m->gameMode == GameModes::TDM) {
            std::string localTeam;
            if (net().inRoom()) net().localPlayer().get(MatchKeys::TeamName, localTeam);
            // Compares the team received for this character with this client's own. The result
            // blocks damage calls made from this client and shows the name tag; with "A" against
            // "A" both apply, with "A" against "B" neither does.
            const bool mate = playerTeam == localTeam;
            if (PlayerDamage* pd = playerDamage.get()) pd->disableDamage = mate;
            if (Component* tag = drawPlayerName.get()) tag->setEnabled(mate);
        } else if (Component* tag = drawPlayerName.get()) {
            tag->setEnabled(false);
        }
        playRemoteAnimations();
        showThirdPersonWeapon();
    }
    // Must stay last: on a remote copy it overrides the easing done above, which would otherwise
    // pull a seated character away from the vehicle. Only the position follows, not the rotation.
    if (Transform* vehicle = CurrentVehicle.get()) transform()->setPosition(vehicle->position());
}

void PlayerNetworkController::easeRemote(float dt) {
    Transform* t = transform();
    // Each frame closes a share of the remaining gap. At dt = 0.02 the share is 0.16, so a gap of
    // 1 becomes 0.84, then about 0.71.
    const float k = 8 * dt;
    t->setPosition(Vec3::Lerp(t->position(), correctPlayerPos, k));
    t->setRotation(Quat::Lerp(t->rotation(), correctPlayerRot, k));
    // Moved after the body, because the look target hangs below the character and is carried along
    // when its parent moves; setting its world position first would be undone.
    if (Transform* look = lookTarget.get()) {
        look->setPosition(Vec3::Lerp(look->position(), lookTargetPos, k));
        look->setRotation(lookTargetRot);
    }
}

void PlayerNetworkController::playRemoteAnimations() {
    GameObject* body = headLookController.get();
    Animation* anim = body ? body->GetComponent<Animation>() : nullptr;
    if (!anim) return;
    // currentAnimation is the received name, MovementAnimation the one last set up. The clip is
    // configured only when they differ. animType arrives in the same state as the name, so the
    // speed chosen belongs to the new clip; an unknown type leaves the speed as it was.
    if (MovementAnimation != currentAnimation) {
        MovementAnimation = currentAnimation;
        if (AnimationState* s = anim->state(MovementAnimation)) {
            if (animType == "Walking")
                s->speed = animationSpeed.walkSpeed;
            else if (animType == "Running")
                s->speed = animationSpeed.runSpeed;
            else if (animType == "Crouch")
                s->speed = animationSpeed.crouchSpeed;
            else if (animType == "Prone")
                s->speed = animationSpeed.proneSpeed;
            s->layer = 1;
            s->wrapMode = WrapMode::Loop;
        }
    }
    // Stops only clips on the same layer, so the hands' clip on layer 4 keeps playing over the
    // movement on layer 1. A name without a state is skipped.
    if (anim->state(MovementAnimation)) anim->CrossFade(MovementAnimation, 0.3f, PlayMode::StopSameLayer);

    // Here the names run the other way: blendedAnimation is the received one,
    // currentBlendedAnimation the one in use.
    if (currentBlendedAnimation != blendedAnimation) {
        currentBlendedAnimation = blendedAnimation;
        const bool mixed = std::find(mixedAnimations.begin(), mixedAnimations.end(),
                                     currentBlendedAnimation) != mixedAnimations.end();
        // "Null" is a literal name meaning that no hands animation plays. mixedAnimations makes
        // sure each clip gets its layer and shoulder transforms once, however often the player
        // returns to it.
        if (!mixed && currentBlendedAnimation != "Null")
            if (AnimationState* s = anim->state(currentBlendedAnimation)) {
                s->layer = 4;
                s->wrapMode = WrapMode::Loop;
                if (Transform* r = shoulderR.get()) s->AddMixingTransform(r);
                if (Transform* l = shoulderL.get()) s->AddMixingTransform(l);
                mixedAnimations.push_back(currentBlendedAnimation);
            }
    }
    if (currentBlendedAnimation != "Null" && anim->state(currentBlendedAnimation))
        anim->Play(currentBlendedAnimation, PlayMode::StopSameLayer);
}

void PlayerNetworkController::showThirdPersonWeapon() {
    // Does nothing until the received name changes, so the children are not walked every frame.
    if (prevWeap == currentWeaponName) return;
    if (Transform* weapons = thirdPersonWeapons.get())
        for (Transform* child : weapons->children()) {
            GameObject* w = child->gameObject();
            // Weapons are matched by object name; a name that fits no child hides them all. The
            // one shown becomes the target of the shot relays in SyncWeaponsRPC.
            const bool shown = w->name == currentWeaponName;
            w->SetActive(shown);
            if (shown) currentActiveWeapon = Ref<GameObject>(w);
        }
    prevWeap = currentWeaponName;
}

// ---- the stream ----

PlayerNetworkController::StreamState PlayerNetworkController::captureState() const {
    StreamState s;
    s.position = transform()->position();
    s.rotation = transform()->rotation();
    s.playerName = gameObject()->name;
    // Without a look target the character stands in for it, which gives a zero offset and no
    // relative rotation.
    const Transform* look = lookTarget.get() ? lookTarget.get() : transform();
    // Turns world values into the character's frame; applyState reverses it. A character at (10,
    // 0, 5) turned 180 degrees about the vertical, with its target at (10, 1, 2), has the
    // difference (0, 1, -3) and sends (0, 1, 3).
    const Quaternion inverse = glm::inverse(s.rotation);
    s.lookOffset = inverse * (look->position() - s.position);
    s.lookRotation = inverse * look->rotation();
    // The local player's team is the right one because the owner's client is the one that writes.
    if (net().inRoom()) net().localPlayer().get(MatchKeys::TeamName, s.team);
    if (const CharacterAnimation* a = characterAnimation.get()) {
        s.movementAnimation = a->animationSyncHelper;
        s.blendedAnimation = a->animationForHands;
        s.weaponName = a->activeWeapon;
        s.animationType = a->animationType;
    } else {
        s.blendedAnimation = "Null";
    }
    s.spawnProtected = IsSpawnProtected;
    return s;
}

// Only stores targets and names. Nothing moves here; the next Update eases the pose and applies
// animations, weapon and object name.
void PlayerNetworkController::applyState(const StreamState& s) {
    correctPlayerPos = s.position;
    correctPlayerRot = s.rotation;
    PlayerName = s.playerName;
    // Uses the received position and rotation, not the eased ones on screen, so the target is
    // where the owner had it.
    lookTargetPos = s.position + s.rotation * s.lookOffset;
    // Normalized because the product of two transmitted rotations can stray from unit length.
    lookTargetRot = Quat::Normalize(s.rotation * s.lookRotation);
    playerTeam = s.team;
    currentAnimation = s.movementAnimation;
    blendedAnimation = s.blendedAnimation;
    currentWeaponName = s.weaponName;
    animType = s.animationType;
    IsSpawnProtected = s.spawnProtected;
}

void PlayerNetworkController::OnSerializeNetworkView(NetStream& stream, bool isWriting) {
    if (isWriting) {
        // Nothing changed, nothing sent: the character is this object's only stream.
        ByteArray tick = writer_.write(captureState());
        if (!tick.empty()) stream.Send(tick);
        return;
    }
    auto bytes = stream.Receive<ByteArray>();
    std::string error = stream.failed() ? stream.error() : std::string();
    // The reader is not touched when the stream itself has failed, so its stored state stays
    // usable for later ticks.
    if (error.empty() && !reader_.read(bytes, error)) {
        if (error.empty()) error = "malformed tick";
    }
    // The count rises with each refusal but the log gets only the 1st, 101st, 201st and so on, so
    // a steadily bad sender does not flood it.
    if (!error.empty()) {
        // A bad tick changes nothing; the next good one takes over.
        if (refusedTicks++ % 100 == 0)
            log().warning(
                str("PlayerNetworkController: tick for '", gameObject()->name, "' refused: ", error));
        return;
    }
    // A tick may carry only changes, so nothing is applied until a full state has given them a
    // base.
    if (reader_.complete()) applyState(reader_.state());
}

// ---- shot relays and remote calls ----

void PlayerNetworkController::sendWeaponRelay(const char* name, float value) {
    // All four shot kinds share this one call, a name and a number. It goes to the others only, so
    // the shooter's client does not get its own shot back, and does nothing outside a room.
    if (auto* v = GetComponent<NetworkView>(); v && net().inRoom())
        v->RPC("SyncWeaponsRPC", RpcTarget::Others, std::string(name), value);
}

void PlayerNetworkController::syncMachineGun(float errorAngle) {
    sendWeaponRelay("syncMachineGun", errorAngle);
}
void PlayerNetworkController::syncShotGun(int fractions) {
    // The count travels as a float, which is exact for whole numbers up to 16,777,216.
    sendWeaponRelay("syncShotGun", static_cast<float>(fractions));
}
void PlayerNetworkController::syncGrenadeLauncher(float initialSpeed) {
    sendWeaponRelay("syncGrenadeLauncher", initialSpeed);
}
void PlayerNetworkController::syncKnife() {
    sendWeaponRelay("syncKnife", 0);
}

void PlayerNetworkController::SyncWeaponsRPC(std::string functionName, float Value) {
    if (!isWeaponRelay(functionName)) {
        log().warning(str("PlayerNetworkController: \"SyncWeaponsRPC\" for '", gameObject()->name,
                          "' names \"", functionName, "\", which is no weapon relay; ignored"));
        return;
    }
    // The message goes to the weapon this copy currently shows; before any weapon has been shown
    // the shot is dropped.
    if (GameObject* weapon = currentActiveWeapon.get())
        weapon->SendMessage(functionName, Value, SendMessageOptions::DontRequireReceiver);
}

void PlayerNetworkController::setBodyShown(bool shown) {
    GameObject& root = *gameObject();
    // Listed objects lose only their renderer and stay active, whereas the hit boxes below are
    // switched off as whole objects.
    for (auto& path : RenderersToDisableOnEnterVehicle)
        if (GameObject* o = findBelow(root, path))
            if (auto* r = o->GetComponent<Renderer>()) r->setEnabled(shown);
    for (auto& o : objectsToShiftOnEnterExitVehicle)
        if (GameObject* g = o.get()) g->SetActive(shown);
}

bool PlayerNetworkController::fromOwner(const char* call, const MessageInfo& info) {
    // Only the character's own client seats it or lets it out.
    const NetworkView* v = GetComponent<NetworkView>();
    // Without a view there is no owner to compare with, so the call is let through.
    if (!v || info.sender.actorNumber == v->ownerActorNr()) return true;
    ++refusedSeatCalls;
    log().warning(str("PlayerNetworkController: \"", call, "\" for '", gameObject()->name, "' from player ",
                      info.sender.actorNumber, ", who does not own it; refused"));
    return false;
}

void PlayerNetworkController::SetOnVehicleCall(int viewID, const MessageInfo& info) {
    if (fromOwner("SetOnVehicle", info)) SetOnVehicle(viewID);
}

void PlayerNetworkController::TeleportPositionCall(Vector3 newPos, const MessageInfo& info) {
    if (fromOwner("TeleportPosition", info)) TeleportPosition(newPos);
}

void PlayerNetworkController::SetOnVehicle(int viewID) {
    // Records which vehicle this character sits in by the two view numbers; TeleportPosition
    // removes the entry again.
    if (const NetworkView* self = GetComponent<NetworkView>())
        PlayerSync::AddToList(world(), self->viewID, viewID);
    // From here on Update holds the character at the vehicle's position.
    if (NetworkView* vehicle = net().GetView(viewID)) CurrentVehicle = Ref<Transform>(vehicle->transform());
    // The seated character is placed at the vehicle's own position, where an active collider would
    // overlap it.
    if (auto* c = GetComponent<Collider>()) c->setEnabled(false);
    setBodyShown(false);
    if (GameObject* manager = weaponManager())
        manager->SendMessage("HideAllWeapons", {}, SendMessageOptions::DontRequireReceiver);
}

void PlayerNetworkController::TeleportPosition(Vector3 newPos) {
    // Tested before anything changes, so a refused call leaves the character seated as it was. A
    // NaN position would also survive every later easing step.
    if (!finite(newPos)) {
        log().warning(str("PlayerNetworkController: \"TeleportPosition\" for '", gameObject()->name,
                          "' to a point that is not finite; ignored"));
        return;
    }
    // Cleared before the move, or the next Update would put the character back at the vehicle.
    CurrentVehicle = Ref<Transform>();
    if (const NetworkView* self = GetComponent<NetworkView>())
        PlayerSync::RemoveToList(world(), self->viewID);
    transform()->setPosition(newPos);
    // Switched on only after the move, so the collider comes back at the exit point and not inside
    // the vehicle.
    if (auto* c = GetComponent<Collider>()) c->setEnabled(true);
    setBodyShown(true);
}

// Has no counterpart call: in this class only TeleportPosition shows the body again.
void PlayerNetworkController::HideBody() {
    setBodyShown(false);
}

void PlayerNetworkController::OnGUI() {
    // Remote copies carry the flag too, from the stream, so without the owner test this client
    // would show the notice for other players' protection.
    if (!isOwner_ || !IsSpawnProtected) return;
    const float w = static_cast<float>(display().width());
    const float h = static_cast<float>(display().height());
    GUI::Label(Rect(5, h - 38, w - 5, 50), "<size=32><color=yelow>>SPAWN PROTECTION ACTIVE</color></size>");
}

}  // namespace sk
