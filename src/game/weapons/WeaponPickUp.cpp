// The local player's pick-ups: refills and weapon takes on the master's grant, the thrown copy, the
// prompt and the list of what was picked.
#include "game/weapons/WeaponPickUp.h"

#include <algorithm>
#include <cmath>

#include "game/weapons/WeaponItem.h"
#include "game/weapons/WeaponManager.h"
#include "game/weapons/WeaponScript.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Rigidbody.h"

namespace sk {

namespace {
// How far from its thrower's copy the master accepts a thrown weapon to appear.
constexpr float kThrowReach = 5;
}  // namespace

// Turns contact with a crate into a refill or a new weapon for the local player. AssignWeapon,
// called by the crate's trigger, notes the crate and the matching weapon and asks for ammo at once
// if that weapon is carried; otherwise Update waits for the action key. Either way pending_ and
// pendingItem_ remember what was asked, and OnTakeGranted uses them to decide what to hand over. A
// replaced weapon is thrown back into the world, by the master when in a room. Update also ages
// the messages that OnGUI lists beside the prompt.
void WeaponPickUp::Deserialize(Fields& f) {
    readStyle(f, "guiStyle", guiStyle);
    int style = 0;
    // Any other number is reported and the style keeps its default.
    if (f.get("pickUpStyle", style)) {
        if (style == 0 || style == 1)
            pickUpStyle = static_cast<PickUpStyle>(style);
        else
            f.error("pickUpStyle", "must be 0 (Replace) or 1 (Add)");
    }
    f.get("pickAmmoMultiply", pickAmmoMultiply);
    f.get("reserveAmmoLimit", reserveAmmoLimit);
    f.get("throwForce", throwForce);
    f.getRef("spawnObject", spawnObject);
    f.getComponentRef("weapManager", weapManager);
    f.get("actionsToDisplay", actionsToDisplay);
    f.get("messageTimeOut", messageTimeOut);
    const size_t n = f.arraySize("weapons");
    for (size_t i = 0; i < n; ++i) {
        Fields e = f.element("weapons", i);
        ThrowTemplate t;
        e.get("weapon", t.weapon);
        e.get("template", t.templateName);
        // An incomplete entry is reported and left out, so later lookups meet only full pairs.
        if (t.weapon.empty() || t.templateName.empty())
            e.error("weapon", "each entry names a weapon and its pick-up template");
        else
            weapons.push_back(std::move(t));
    }
    if (pickAmmoMultiply < 0 || reserveAmmoLimit < 0 || actionsToDisplay < 0 || !std::isfinite(throwForce))
        f.error("pickAmmoMultiply", "counts must be 0 or more and the throw force a number");
}

void WeaponPickUp::Awake() {
    rpc("ThrowPickUp", &WeaponPickUp::ThrowPickUp);
    // A manager named by the template wins over the search.
    if (!weapManager) weapManager = GetComponentInChildren<WeaponManager>(true);
}

void WeaponPickUp::Start() {
    if (WeaponManager* m = weapManager.get()) playerWeapons = m->availableWeapons;
}

bool WeaponPickUp::ownCopy() const {
    return gameObject()->tag == "Player";
}

// Compares the script itself, not its name. Null counts as not carried, which OnGUI relies on to
// let the prompt fade out.
bool WeaponPickUp::carries(const WeaponScript* weapon) const {
    const WeaponManager* m = weapManager.get();
    if (!m || !weapon) return false;
    return std::any_of(m->allWeapons.begin(), m->allWeapons.end(),
                       [weapon](const Ref<WeaponScript>& w) { return w.get() == weapon; });
}

// The limit decides whether a refill is given, not how much remains afterwards. With 30 bullets
// per clip, limit 3 and multiplier 1, a reserve of 89 gets 30 and ends at 119, while one of 90
// gets 0. Grenades are counted singly: below 3 the refill is 1.
int WeaponPickUp::refillAmount(const WeaponScript& w) const {
    switch (w.GunType) {
        case gunType::MACHINE_GUN:
            return w.machineGun.clips < w.machineGun.bulletsPerClip * reserveAmmoLimit
                       ? w.machineGun.bulletsPerClip * pickAmmoMultiply
                       : 0;
        case gunType::SHOTGUN:
            return w.ShotGun.clips < w.ShotGun.bulletsPerClip * reserveAmmoLimit
                       ? w.ShotGun.bulletsPerClip * pickAmmoMultiply
                       : 0;
        case gunType::GRENADE_LAUNCHER:
            return w.grenadeLauncher.ammoCount < reserveAmmoLimit ? pickAmmoMultiply : 0;
        case gunType::KNIFE:
            return 0;
    }
    return 0;
}

void WeaponPickUp::AssignWeapon(GameObject* pickUp) {
    if (!pickUp || !ownCopy()) return;
    WeaponToPick = pickUp;
    // What the player may hold is read now: the weapons are built after this component starts.
    if (WeaponManager* m = weapManager.get()) playerWeapons = m->availableWeapons;
    newWeapon = nullptr;
    // The crate is matched by object name, which WeaponItem sets from its weaponName when it
    // wakes.
    for (auto& w : playerWeapons)
        if (w && w->weaponName == pickUp->name) newWeapon = w;
    weaponToThrow.clear();
    if (const WeaponManager* m = weapManager.get(); m && m->SelectedWeapon)
        for (const ThrowTemplate& t : weapons)
            if (t.weapon == m->SelectedWeapon->weaponName) weaponToThrow = t.templateName;

    WeaponScript* w = newWeapon.get();
    // A weapon not yet carried stops here and waits for the action key in Update. A full reserve
    // stops here too, so the crate is left for someone else.
    if (!w || !carries(w) || refillAmount(*w) == 0) return;
    // Every collider of the character that touches the crate calls this; one request is enough.
    if (pending_ != Want::None && pendingItem_.get() == pickUp) return;
    auto* item = pickUp->GetComponent<WeaponItem>();
    if (!item || item->requestPending()) return;
    // The wish must be recorded before requestTake: when played alone or on the master the grant
    // can arrive inside that call, and OnTakeGranted would otherwise find nothing pending.
    pending_ = Want::Ammo;
    pendingItem_ = pickUp;
    if (!item->requestTake()) pending_ = Want::None;
}

void WeaponPickUp::OnTakeGranted(WeaponItem& item) {
    // Read before the fields are cleared below. A grant for a crate other than the pending one
    // counts as None and hands over nothing.
    const Want want = pendingItem_.get() == item.gameObject() ? pending_ : Want::None;
    pending_ = Want::None;
    pendingItem_ = nullptr;
    if (WeaponToPick.get() == item.gameObject()) WeaponToPick = nullptr;
    WeaponScript* w = newWeapon.get();
    // The player may have touched another crate while waiting, which changes newWeapon. The weapon
    // is then found again by the granted item's name.
    if (!w || w->weaponName != item.weaponName) {
        for (auto& p : weapManager ? weapManager->availableWeapons : playerWeapons)
            if (p && p->weaponName == item.weaponName) w = p.get();
    }
    if (!w) return;
    if (want == Want::Ammo) {
        // Worked out afresh, because the reserve may have changed between request and grant.
        const int amount = refillAmount(*w);
        if (w->GunType == gunType::GRENADE_LAUNCHER)
            w->grenadeLauncher.ammoCount += amount;
        else if (w->GunType == gunType::SHOTGUN)
            w->ShotGun.clips += amount;
        else if (w->GunType == gunType::MACHINE_GUN)
            w->machineGun.clips += amount;
        listMessage("Picked ammo for | " + w->weaponName);
    } else if (want == Want::Weapon) {
        // takeWeapon works on newWeapon, so it is set to the weapon that was really granted.
        newWeapon = w;
        takeWeapon();
    }
}

// Puts newWeapon into a slot and starts the switch to it. Does nothing if the weapon is already
// carried, so no weapon fills two slots.
void WeaponPickUp::takeWeapon() {
    WeaponManager* m = weapManager.get();
    WeaponScript* w = newWeapon.get();
    if (!m || !w || carries(w)) return;
    if (pickUpStyle == PickUpStyle::Replace && !m->allWeapons.empty()) {
        throwSelected();
        // Keeps the slot inside the list: index 5 with three weapons becomes 2.
        const int at = std::clamp(m->index, 0, static_cast<int>(m->allWeapons.size()) - 1);
        WeaponScript* current = m->allWeapons[static_cast<size_t>(at)].get();
        // The old object must be handed to the switch before its slot is overwritten on the next
        // line. index is not changed, so the manager selects the new weapon from the same slot.
        m->SwitchWeapons(current ? current->gameObject() : nullptr, w->gameObject());
        m->allWeapons[static_cast<size_t>(at)] = Ref<WeaponScript>(w);
    } else {
        WeaponScript* current = m->SelectedWeapon.get();
        m->allWeapons.emplace_back(w);
        // The new weapon goes to the end, and index must follow it: with two carried it lands in
        // slot 2. Otherwise the manager would go on selecting the old one.
        m->index = static_cast<int>(m->allWeapons.size()) - 1;
        m->SwitchWeapons(current ? current->gameObject() : nullptr, w->gameObject());
    }
    listMessage("Picked | " + w->weaponName);
}

// There are three ways to throw: a plain local copy outside a room, a room object made directly by
// the master, and a request to the master from everybody else.
void WeaponPickUp::throwSelected() {
    if (weaponToThrow.empty()) return;  // no pick-up template: the old weapon is simply gone
    Transform* from = spawnObject ? spawnObject.get() : transform();
    const Vector3 position = from->position();
    const Quaternion rotation = from->rotation();
    NetworkClient& net = world().system<NetworkClient>();
    NetworkView* v = GetComponent<NetworkView>();
    if (!net.inRoom() || !v) {
        GameObject* copy = world().instantiate(weaponToThrow, position, rotation);
        // The local copy is pushed here by hand. A room object instead carries the push as
        // instantiation data, which WeaponItem::Start applies on every client.
        if (auto* item = copy ? copy->GetComponent<WeaponItem>() : nullptr; item && copy)
            if (auto* body = copy->GetComponent<Rigidbody>()) body->AddForce(-throwForce * from->up());
        return;
    }
    // Thrown copies belong to the room, so that the master can hand them to the next taker.
    if (net.isMasterClient()) {
        net.InstantiateRoomObject(weaponToThrow, position, rotation, 0,
                                  {toNetValue(-throwForce * from->up())});
    } else {
        // No force is sent; the master derives the push from its own throwForce and the rotation
        // given here.
        v->RPC("ThrowPickUp", RpcTarget::MasterClient, weaponToThrow, position, rotation);
    }
}

void WeaponPickUp::ThrowPickUp(std::string templateName, Vector3 position, Quaternion rotation,
                               const MessageInfo& info) {
    NetworkClient& net = world().system<NetworkClient>();
    NetworkView* v = GetComponent<NetworkView>();
    if (!net.isMasterClient() || !v) return;
    // Only the character's own player throws from it, only a pick-up template it lists, and only near
    // where the master sees the character.
    const bool known = std::any_of(weapons.begin(), weapons.end(),
                                   [&](const ThrowTemplate& t) { return t.templateName == templateName; });
    // Tested apart from the distance, because a comparison with NaN is false and a NaN position
    // would not count as too far.
    const bool finite = std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
                        std::isfinite(rotation.w) && std::isfinite(rotation.x) && std::isfinite(rotation.y) &&
                        std::isfinite(rotation.z);
    if (info.sender.actorNumber != v->ownerActorNr() || !known || !finite ||
        Vec3::Distance(position, transform()->position()) > kThrowReach) {
        log().warning(str("pick-ups: a throw of \"", displayText(templateName, 40), "\" from ",
                          info.sender.ToString(), " is refused"));
        return;
    }
    Quaternion r = rotation;
    const float len = std::sqrt(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z);
    // Scaled to unit length so that the rotated up vector keeps length 1 and the push is exactly
    // throwForce strong: (2, 0, 0, 0) becomes (1, 0, 0, 0). A length near zero cannot be divided
    // by and gives no rotation at all.
    r = len > 1e-6f ? Quaternion(r.w / len, r.x / len, r.y / len, r.z / len) : Quaternion(1, 0, 0, 0);
    net.InstantiateRoomObject(templateName, position, r, 0,
                              {toNetValue(-throwForce * (r * Vector3(0, 1, 0)))});
}

// actionsList and timer run in parallel: entry i of one belongs to entry i of the other, so both
// must be added to and erased from together.
void WeaponPickUp::listMessage(std::string message) {
    actionsList.push_back(std::move(message));
    timer.push_back(messageTimeOut);
}

void WeaponPickUp::Update() {
    if (!ownCopy()) return;
    WeaponManager* m = weapManager.get();
    WeaponScript* w = newWeapon.get();
    GameObject* target = WeaponToPick.get();
    // A crate already on its way out can no longer be asked for, and forgetting it withdraws the
    // prompt.
    if (target && target->destroying()) WeaponToPick = target = nullptr;
    // canSwitch holds a take back until a running switch has finished, and a pending request
    // blocks a second one.
    if (target && w && !carries(w) && m && m->canSwitch && input().touchKeyDown("f") &&
        pending_ == Want::None) {
        if (auto* item = target->GetComponent<WeaponItem>()) {
            pending_ = Want::Weapon;
            pendingItem_ = target;
            if (!item->requestTake()) pending_ = Want::None;
        }
    }
    // A request the master never answered runs out, so the crate can be asked for again.
    if (pending_ != Want::None) {
        auto* item = pendingItem_ ? pendingItem_->GetComponent<WeaponItem>() : nullptr;
        // The wait also ends when the item itself has gone.
        if (!item || !item->requestPending()) {
            pending_ = Want::None;
            pendingItem_ = nullptr;
        }
    }
    const float dt = time().deltaTime;
    // i moves on only when nothing was erased. After an erase the next message has slid into the
    // same place and would be skipped.
    for (size_t i = 0; i < timer.size();) {
        timer[i] -= dt;
        if (timer[i] < 0) {
            timer.erase(timer.begin() + static_cast<long>(i));
            actionsList.erase(actionsList.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    // Drops the oldest message, one per frame: seven messages with a limit of 5 need two frames.
    if (static_cast<int>(actionsList.size()) > actionsToDisplay) {
        actionsList.erase(actionsList.begin());
        timer.erase(timer.begin());
    }
}

void WeaponPickUp::OnGUI() {
    if (!ownCopy()) return;
    const Display& d = world().system<Display>();
    const float sw = static_cast<float>(d.width()), sh = static_cast<float>(d.height());
    GameObject* target = WeaponToPick.get();
    WeaponScript* w = newWeapon.get();
    // The prompt is offered only for a take the action key can do now.
    const bool offer = target && w && !carries(w);
    // Fades the prompt in and out: at 0.016 s a frame it covers 0.16 of the remaining way, so from
    // 0 the first step reaches 0.144.
    color = Mathf::Lerp(color, offer ? 0.9f : 0.f, 10 * time().deltaTime);
    // The name is kept after the crate is left, so the fading prompt still has its text.
    if (target) weapName = displayText(target->name, 40);
    // Once the weapon is carried the prompt vanishes at once instead of fading.
    if (!carries(w) && color > 0.01f) {
        text = "Press F to pick  |  " + weapName;
        // The width is estimated at 10 pixels a character: a four-letter name makes 24 characters
        // and a box of 240.
        const float width = 10.f * static_cast<float>(text.size());
        GUI::color = Color{1, 1, 1, color};
        GUI::Box(Rect(sw / 2 - width / 2, sh - 205, width, 45), text, guiStyle);
    }
    GUI::color = Color{1, 1, 1, 0.6f};
    // The list grows upwards from the bottom edge, newest message lowest. On a height of 1080
    // three messages start at 971, 1004 and 1037.
    const float top = sh - (10 + 33 * static_cast<float>(actionsList.size()));
    for (size_t i = 0; i < actionsList.size(); ++i)
        GUI::Box(Rect(10, top + 33 * static_cast<float>(i), 300, 30), actionsList[i], guiStyle);
}

}  // namespace sk
