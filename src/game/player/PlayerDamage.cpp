// Health, damage calls and the death of a player character on every copy.
#include "game/player/PlayerDamage.h"

#include <cmath>

#include "game/accounts/Authentication.h"
#include "game/accounts/GameResources.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/HitBox.h"
#include "game/player/PlayerNetworkController.h"
#include "game/ui/PopupInfoMessage.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/vehicles/VehicleDetector.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Renderer.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"

namespace sk {

namespace {

// The local player's own camera (remote copies have none).
GameObject* mainCamera(World& w) {
    Camera* c = Camera::main(w);
    return c ? c->gameObject() : nullptr;
}

// Gives a name for the log: "nobody" for a null or invalid player, and the actor number, such as
// "#7", when the nickname is empty.
std::string describeDamager(const NetPlayer* damager) {
    if (!damager || !damager->valid()) return "nobody";
    return damager->nickName.empty() ? str("#", damager->actorNumber) : damager->nickName;
}

}  // namespace

void PlayerDamage::Deserialize(Fields& f) {
    f.get("hp", hp);
    // The finite test is needed beside the comparison, because NaN <= 0 is false and would pass
    // it.
    if (!std::isfinite(hp) || hp <= 0) f.error("hp", "starting health must be a number above 0");
    readSkin(f, "guiSKin", guiSKin);
    f.get("ragdoll", ragdoll);
    f.get("bloodyScreen", bloodyScreen);
    f.get("hitMarkTexture", hitMarkTexture);
    const size_t n = f.arraySize("hitBoxes");
    // The references are filled in once the tree exists, so the list must not move after this.
    hitBoxes.assign(n, HitBoxes{});
    for (size_t i = 0; i < n; ++i) {
        Fields e = f.element("hitBoxes", i);
        e.getComponentRef("box", hitBoxes[i].box);
        e.get("damage", hitBoxes[i].damage);
    }
}

NetworkClient& PlayerDamage::net() const {
    return world().system<NetworkClient>();
}

NetworkView* PlayerDamage::view() const {
    return GetComponent<NetworkView>();
}

// A character without a network view counts as the owner's copy, so it judges its own damage and
// death.
bool PlayerDamage::isOwnerCopy() const {
    NetworkView* v = view();
    return !v || v->isMine();
}

bool PlayerDamage::isSpawnProtected() const {
    auto* pnc = GetComponent<PlayerNetworkController>();
    return pnc && pnc->IsSpawnProtected;
}

// Stays empty outside a room or when the player has no team property.
std::string PlayerDamage::localTeam() const {
    std::string team;
    if (net().inRoom()) net().localPlayer().get(MatchKeys::TeamName, team);
    return team;
}

void PlayerDamage::Awake() {
    currentHp = hp;
    onMessage("SwapTeams", &PlayerDamage::SwapTeams);
    rpc("DoDamage", &PlayerDamage::DoDamage);
    // The casts pick one of two overloads. Both are registered under one name and differ in
    // whether a damager is passed, so the argument lists built in sendDamage and sendVerdict must
    // keep matching them.
    rpc("DoDamageWithoutRagdoll", static_cast<void (PlayerDamage::*)(float, const MessageInfo&)>(
                                      &PlayerDamage::DoDamageWithoutRagdoll));
    rpc("DoDamageWithoutRagdoll", static_cast<void (PlayerDamage::*)(float, NetPlayer, const MessageInfo&)>(
                                      &PlayerDamage::DoDamageWithoutRagdoll));
    rpc("DoSwapTeams", &PlayerDamage::DoSwapTeams);

    if (isOwnerCopy()) {
        instance.in(world()) = Ref<PlayerDamage>(this);
        // This is the camera's rest pose: Shake returns to it and Update snaps to it, so it has to
        // be read before any shake turns the camera.
        if (GameObject* cam = mainCamera(world())) camDefaultRotation = cam->transform()->localRotation;
        // The local player cannot hit himself: his own body parts take no hits at all.
        for (auto& h : hitBoxes)
            if (Collider* c = h.box.get()) world().destroy(c);
        hitBoxes.clear();
    } else {
        for (auto& h : hitBoxes) {
            Collider* c = h.box.get();
            if (!c) continue;
            // On a remote copy each listed collider becomes a solid hit box that carries its own
            // damage value and points back to this component. Entries whose collider was not found
            // are skipped.
            auto* hb = c->gameObject()->AddComponent<HitBox>();
            hb->maxDamage = h.damage;
            hb->playerDamage = Ref<PlayerDamage>(this);
            c->isTrigger = false;
        }
    }
    // Either reference may end up null, so the code that uses them tests them first.
    networkObject = world().findWithTag("Network");
    rmm = networkObject ? networkObject->GetComponent<RoomMultiplayerMenu>() : nullptr;
}

void PlayerDamage::Update() {
    const float dt = time().deltaTime;
    // Each frame takes away a share of what is left, so the fade is fast at first and then slows.
    // From 2, a frame of 0.02 s removes 4 percent and leaves 1.92.
    fadeValue = Mathf::Lerp(fadeValue, 0, 2 * dt);
    fadeValueB = Mathf::Lerp(fadeValueB, 0, 2 * dt);
    // Without a shake the camera rotation is not touched here, which leaves it to the other code
    // that turns it.
    if (!camRotSet) return;
    if (GameObject* cam = mainCamera(world())) {
        Transform* t = cam->transform();
        // camRot is only the target; the camera covers a share of the remaining angle each frame,
        // 30 percent at 0.02 s.
        t->localRotation = Quat::Slerp(t->localRotation, camRot, 15 * dt);
        // Once a shake has settled the camera belongs to the look and the weapon's kick again.
        if (!shake_.running() && Quat::Angle(t->localRotation, camDefaultRotation) < 0.05f) {
            // The blend only approaches the rest pose, so the last small angle is closed exactly
            // before control is given back.
            t->localRotation = camDefaultRotation;
            camRotSet = false;
        }
    }
}

// ---- entry points ----

void PlayerDamage::TotalDamage(float damage) {
    // Without a named damager the hit is put down to the local player, or to a default NetPlayer
    // outside a room.
    const NetPlayer local = net().inRoom() ? net().localPlayer() : NetPlayer{};
    TotalDamage(damage, local);
}

void PlayerDamage::TotalDamage(float damage, const NetPlayer& damager) {
    if (disableDamage) return;
    // Starts the hit mark at once on the client that deals the damage, before the call is
    // delivered. OnGUI draws it only on copies that are not the owner's.
    fadeValue = 2;
    sendDamage("DoDamage", damage, &damager);
}

void PlayerDamage::TotalDamageWithoutRagdoll(float damage) {
    if (disableDamage) return;
    // The null damager selects the shorter remote call. If the character dies of it, the owner's
    // copy books the death as self-inflicted.
    fadeValue = 2;
    sendDamage("DoDamageWithoutRagdoll", damage, nullptr);
}

void PlayerDamage::TotalDamageWithoutRagdoll(float damage, const NetPlayer& damager) {
    if (disableDamage) return;
    fadeValue = 2;
    sendDamage("DoDamageWithoutRagdoll", damage, &damager);
}

void PlayerDamage::ApplyFallDamage(float damage) {
    if (!isOwnerCopy()) return;
    // No fall damage within a second of leaving a vehicle, nor in the character's first second.
    if (auto* pnc = GetComponent<PlayerNetworkController>(); pnc && pnc->vehicleTransitionTimer <= 1) return;
    const NetPlayer local = net().inRoom() ? net().localPlayer() : NetPlayer{};
    // Naming the local player makes a deadly fall self-inflicted in applyDamage, because the
    // damager is then the victim himself.
    sendDamage("DoDamage", damage, &local);
}

void PlayerDamage::SwapTeams() {
    // One corpse and one countdown per character: a second swap, or a swap after the death, only
    // changes the team that the countdown respawns into.
    if (weKilled || departing_ || swapAsked_) return;
    // Set before the call goes out, so a second message that arrives before DoSwapTeams has run
    // sends nothing.
    swapAsked_ = true;
    NetworkView* v = view();
    if (v && net().inRoom())
        v->RPC("DoSwapTeams", RpcTarget::All);
    else
        DoSwapTeams(MessageInfo{});
}

// Common exit for the damage entry points. In a room the call goes to all clients, this one
// included, so nothing is applied here directly; this copy takes the damage when DoDamage or its
// sibling runs. Bad amounts are dropped before they reach the network.
void PlayerDamage::sendDamage(const char* method, float damage, const NetPlayer* damager) {
    if (!std::isfinite(damage) || damage < 0) {
        log().warning(
            str("PlayerDamage: ", method, " of ", damage, " on '", gameObject()->name, "' not sent"));
        return;
    }
    NetworkView* v = view();
    if (v && net().inRoom()) {
        // A null damager must lead to the call without a player, since the receiving side chooses
        // the overload by its arguments.
        if (damager)
            v->RPC(method, RpcTarget::All, damage, PlayerRef{damager->actorNumber});
        else
            v->RPC(method, RpcTarget::All, damage);
        return;
    }
    // Not networked (or offline): this copy is the only one.
    applyDamage(damage, damager, std::string(method) == "DoDamage" ? Corpse::Visible : Corpse::Hidden, false);
}

// A verdict is the owner's word that the character has died. It needs both the exact marker value
// and the owner as sender; the same amount from another player is treated as ordinary damage. An
// owner number of 0 means no owner, so it never matches.
bool PlayerDamage::isVerdict(float damage, const MessageInfo& info) const {
    NetworkView* v = view();
    return damage == kDeathVerdict && v && v->ownerActorNr() != 0 &&
           info.sender.actorNumber == v->ownerActorNr();
}

// Goes to the others only, because the owner's copy has already died when this is called. Reusing
// the damage method names tells the remote copies which kind of corpse to spawn.
void PlayerDamage::sendVerdict(const NetPlayer* damager, Corpse corpse) {
    NetworkView* v = view();
    if (!v || !net().inRoom()) return;
    const char* method = corpse == Corpse::Visible ? "DoDamage" : "DoDamageWithoutRagdoll";
    if (damager)
        v->RPC(method, RpcTarget::Others, kDeathVerdict, PlayerRef{damager->actorNumber});
    else
        v->RPC(method, RpcTarget::Others, kDeathVerdict);
}

// ---- remote calls ----

bool PlayerDamage::acceptCall(const char* method, float damage, const NetPlayer* damager,
                              const MessageInfo& info) {
    // Runs before a damage call changes anything; a refusal is logged and the call has no effect
    // on this copy.
    const std::string who = info.sender.valid() ? info.sender.ToString() : "an unknown sender";
    if (!std::isfinite(damage) || damage < 0) {
        log().warning(str("PlayerDamage: \"", method, "\" of ", damage, " from ", who, " on '",
                          gameObject()->name, "' refused: the damage must be a number of 0 or more"));
        return false;
    }
    // A call without a valid damager has no name to check and passes on its amount alone.
    if (damager && damager->valid()) {
        NetworkView* v = view();
        const int owner = v ? v->ownerActorNr() : 0;
        // Two senders may name a damager: the damager himself and the victim's owner, who passes
        // the killer on in his verdict. If player 3 hits player 5's character, 3 may name 3, and
        // later 5 may name 3; player 4 naming 3 is refused.
        const bool ownPlayer = damager->actorNumber == info.sender.actorNumber;
        const bool ownsVictim = owner != 0 && info.sender.actorNumber == owner;
        if (!ownPlayer && !ownsVictim) {
            log().warning(
                str("PlayerDamage: \"", method, "\" from ", who, " naming ", damager->ToString(), " on '",
                    gameObject()->name,
                    "' refused: a damager may only be the sender's own player or the victim's owner's"));
            return false;
        }
    }
    return true;
}

void PlayerDamage::DoDamage(float damage, NetPlayer damager, const MessageInfo& info) {
    if (!acceptCall("DoDamage", damage, &damager, info)) return;
    applyDamage(damage, &damager, Corpse::Visible, isVerdict(damage, info));
}

void PlayerDamage::DoDamageWithoutRagdoll(float damage, const MessageInfo& info) {
    if (!acceptCall("DoDamageWithoutRagdoll", damage, nullptr, info)) return;
    // With no damager, a death on the owner's copy counts as self-inflicted.
    applyDamage(damage, nullptr, Corpse::Hidden, isVerdict(damage, info));
}

void PlayerDamage::DoDamageWithoutRagdoll(float damage, NetPlayer damager, const MessageInfo& info) {
    if (!acceptCall("DoDamageWithoutRagdoll", damage, &damager, info)) return;
    applyDamage(damage, &damager, Corpse::Hidden, isVerdict(damage, info));
}

void PlayerDamage::DoSwapTeams(const MessageInfo& info) {
    NetworkView* v = view();
    // The ownership test applies only with a valid sender and a known owner. SwapTeams also calls
    // this method directly with an empty MessageInfo when there is no network.
    if (v && info.sender.valid() && v->ownerActorNr() != 0 && info.sender.actorNumber != v->ownerActorNr()) {
        log().warning(str("PlayerDamage: \"DoSwapTeams\" on '", gameObject()->name, "' from ",
                          info.sender.ToString(), " refused: only the character's owner changes its team"));
        return;
    }
    if (weKilled || departing_) return;
    // Set before the corpse is made; from here on applyDamage ignores hits, so the character
    // cannot leave a second corpse.
    departing_ = true;
    GameObject* body = spawnCorpse();
    if (isOwnerCopy()) {
        if (body) body->SendMessage("RespawnAfter");
        // Only the owner's copy starts the removal; in a room its network destroy covers the other
        // copies.
        removal_ = startSequence(RemoveCharacter(0), "remove character");
    } else if (body) {
        body->SendMessage("clearCamera");
    }
}

// ---- the damage on this copy ----

void PlayerDamage::applyDamage(float damage, const NetPlayer* damager, Corpse corpseKind, bool verdict) {
    // A character leaving for another team has left its corpse already; it cannot die a second time.
    if (weKilled || departing_) return;
    // Ownership decides most of what follows: the owner's copy judges the death, counts it and
    // sends the verdict, while a remote copy waits for that verdict and may credit the kill.
    const bool mine = isOwnerCopy();
    // The owner already judged the protection when his copy died.
    if (isSpawnProtected() && !verdict) return;
    // Once the round is over on the owner's client nobody dies in it any more: a death there after the
    // clock ran out would land in no round's books (its kill might never be credited before the restart).
    if (mine && !verdict && rmm.get() && rmm->roundEnded) return;
    if (currentHp > 0 && mine) startShake();
    fadeValueB = 2;
    // A verdict's amount is a marker, not damage, so it is not subtracted. Death on the owner's
    // copy needs health below 0: from 100, a hit of 100 leaves 0 and the character lives, while
    // 101 leaves -1 and kills.
    if (!verdict) currentHp -= damage;
    // Only the owner's copy decides the death; the others wait for his verdict.
    if (mine ? !(currentHp < 0) : !verdict) return;

    // Dead on this copy: every later call is ignored from here on.
    weKilled = true;
    // Only the children are switched off. This object stays until RemoveCharacter destroys it.
    for (Transform* child : transform()->children())
        child->gameObject()->SetActive(false);
    // A hidden corpse is spawned all the same, because it has to receive the message sent below;
    // only the renderers on its direct children are disabled.
    GameObject* body = spawnCorpse();
    if (body && corpseKind == Corpse::Hidden)
        for (Transform* child : body->transform()->children())
            if (auto* r = child->gameObject()->GetComponent<Renderer>()) r->setEnabled(false);

    const bool namedDamager = damager && damager->valid();
    const bool inRoom = net().inRoom();
    if (mine) {
        if (body) body->SendMessage("RespawnAfter");
        // The victim's own client raises the room's death counter, and the account's count below
        // goes up outside a room too.
        if (inRoom) raisePlayerCounter(net(), MatchKeys::Deaths);
        ++Authentication::MyAccount.in(world()).deaths;
        // The removal waits 0.2 s, so the verdict on the next line is sent while the character and
        // its view still exist.
        removal_ = startSequence(RemoveCharacter(0.2f), "remove character");
        sendVerdict(damager, corpseKind);
        const int local = inRoom ? net().localActor() : 0;
        // A missing damager, an invalid one and the local player all count as the character's own
        // doing. Only then is the fall announced through networkObject.
        const bool selfInflicted = !damager || !namedDamager || damager->actorNumber == local;
        log().info(selfInflicted ? str("PlayerDamage: '", gameObject()->name, "' died by his own hand")
                                 : str("PlayerDamage: '", gameObject()->name, "' died, killed by '",
                                       describeDamager(damager), "'"));
        if (selfInflicted && networkObject) {
            const std::string me = inRoom ? net().localPlayer().nickName : gameObject()->name;
            networkObject->SendMessage("PlayerFellDown", me, SendMessageOptions::DontRequireReceiver);
        }
    } else {
        if (body) body->SendMessage("clearCamera");
        // Kills are credited on the killer's client, when the verdict reaches its copy of the
        // victim. Other clients show the death but count nothing.
        if (namedDamager && inRoom && damager->actorNumber == net().localActor()) creditKill(net());
    }
    // Drops the negative rest, so 20 health less a hit of 50 ends as 0 and not -30 on the health
    // display.
    currentHp = 0;
}

// Returns null when no template is named or it cannot be made. The death goes on without a corpse,
// so callers must test the result.
GameObject* PlayerDamage::spawnCorpse() {
    if (ragdoll.empty()) return nullptr;
    auto made = world().tryInstantiate(ragdoll, transform()->position(), transform()->rotation());
    if (!made.ok()) {
        log().error(str("PlayerDamage: no corpse for '", gameObject()->name, "': ", made.error()));
        return nullptr;
    }
    corpse_ = Ref<GameObject>(*made);
    return *made;
}

// Books one kill for the local player: notification, room counter, account count, experience and
// team score. applyDamage calls it at most once per victim, since weKilled blocks a second pass.
void PlayerDamage::creditKill(NetworkClient& n) {
    const std::string victim = gameObject()->name;
    log().info(str("PlayerDamage: '", n.localPlayer().nickName, "' killed '", victim, "'"));
    if (networkObject)
        networkObject->SendMessage("AddKillNotification", victim, SendMessageOptions::DontRequireReceiver);
    raisePlayerCounter(n, MatchKeys::Kills);
    ++Authentication::MyAccount.in(world()).kills;
    // Without the resources there is no popup and no experience, but the kill still counts.
    if (GameResources* res = GameResources::instance.in(world()).get()) {
        PopupInfoMessage::Show(world(), str("+", res->ExpForKill, " exp"), Color{0, 1, 0, 1});
        res->GetExp(res->ExpForKill);
    }
    const std::string team = localTeam();
    if (RoomMultiplayerMenu* m = rmm.get()) {
        // The score goes up only if the local team is one of the match's two; another name, or
        // none, raises nothing.
        if (team == m->team_1.teamName || team == m->team_2.teamName) m->RaiseTeamScore(team);
    } else {
        log().warning("PlayerDamage: no match manager; the kill raises no team score");
    }
}

// Reads the local player's property and writes it back one higher. A missing key leaves the value
// at 0, so the first call stores 1.
void PlayerDamage::raisePlayerCounter(NetworkClient& n, const char* key) {
    int32_t value = 0;
    n.localPlayer().get(key, value);
    n.SetPlayerProperties({{key, int32_t(value + 1)}});
}

void PlayerDamage::startShake() {
    // Only an earlier shake is cut short; the pending removal of the character must go on.
    shake_.stop();
    shake_ = startSequence(Shake(), "camera shake");
}

// Only sets targets; Update turns the camera towards them. A draw of 6 and -3 aims at 6 degrees of
// pitch and -3 of yaw for 0.1 s, then back at the rest pose. camRotSet stays true at the end,
// because Update clears it once the camera has settled.
Sequence PlayerDamage::Shake() {
    const float x = static_cast<float>(random().Range(-10, 10));
    const float y = static_cast<float>(random().Range(-10, 10));
    camRot = Quat::Euler(x, y, 0);
    camRotSet = true;
    co_await seconds(0.1);
    camRot = camDefaultRotation;
}

Sequence PlayerDamage::RemoveCharacter(float delay) {
    // The vehicle is let go before the wait, while the character still exists.
    if (VehicleDetector* d = VehicleDetector::instance.in(world()).get(); d && d->CurrentVehicle)
        d->ReleaseCurrentVehicle();
    co_await seconds(delay);
    // Tested after the wait, because the client may have left the room meanwhile; the character is
    // then destroyed locally.
    if (view() && net().inRoom())
        net().Destroy(gameObject());
    else
        world().destroy(gameObject());
}

// ---- drawing ----

void PlayerDamage::OnGUI() {
    const float w = static_cast<float>(display().width());
    const float h = static_cast<float>(display().height());
    if (!isOwnerCopy()) {
        GUI::color = Color{1, 1, 1, fadeValue};
        // Centres the 26 by 26 mark: on a 1920 by 1080 display its corner is at 947, 527. Remote
        // copies draw nothing else.
        GUI::DrawTexture(Rect(w / 2 - 13, h / 2 - 13, 26, 26), hitMarkTexture);
        return;
    }
    GUI::skin = guiSKin;
    GUI::depth = 10;
    GUI::color = Color{1, 1, 1, fadeValueB};
    GUI::DrawTexture(Rect(0, 0, w, h), bloodyScreen);
    // Sets the colour again so that the boxes do not fade out with the blood overlay.
    GUI::color = Color{1, 1, 1, 0.9f};
    VehicleDetector* detector = VehicleDetector::instance.in(world()).get();
    GameObject* vehicle = detector ? detector->CurrentVehicle.get() : nullptr;
    // In a vehicle its health takes the place of the character's in the same spot, with the exit
    // hint beside it.
    if (vehicle) {
        if (auto* vd = vehicle->GetComponent<VehicleDamage>())
            GUI::Box(Rect(w - 220, h - 55, 100, 45), str("Vehicle HP\n ", static_cast<int>(vd->Health)));
        GUI::Box(Rect(w - 110, h - 55, 100, 45), "[E]\nExit Vehicle");
    } else {
        // The cast cuts off the fraction, so 0.6 health reads as 0 while the character is still
        // alive.
        GUI::Box(Rect(w - 220, h - 55, 100, 45), str("HP | ", static_cast<int>(currentHp)));
    }
}

}  // namespace sk
