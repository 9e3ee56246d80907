// Carried weapons: building from the loadout and switching between them.
#include "game/weapons/WeaponManager.h"

#include "game/player/CharacterAnimation.h"
#include "game/weapons/WeaponCatalogue.h"
#include "game/weapons/WeaponScript.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"

namespace sk {

// Builds the carried weapons once at start and then turns keys and wheel into switches between
// them. The slot number index is the source of truth: Update derives SelectedWeapon from it every
// frame and passes the weapon's name to the character's animation. A switch runs as a timed
// sequence that holsters, waits and draws, with canSwitch false in between. WeaponPickUp changes
// the same index and allWeapons when a weapon is taken, so the two classes must agree on slot
// order.
void WeaponManager::Deserialize(Fields& f) {
    f.get("SwitchTime", SwitchTime);
    readClip(f, "takeInAudio", takeInAudio);
}

void WeaponManager::Awake() {
    onMessage("HideAllWeapons", &WeaponManager::HideAllWeapons);
}

void WeaponManager::Start() {
    // Another player's copy shows third-person weapons only; its first-person ones are never built.
    if (gameObject()->transform()->root()->gameObject()->tag == "Remote") return;
    build();
}

// Starts from nothing: both lists are emptied and the old child objects destroyed before the
// loadout is instantiated. allWeapons gets one script per built object, in loadout order, and that
// order is what the number keys address.
void WeaponManager::build() {
    allWeapons.clear();
    availableWeapons.clear();
    for (Transform* child : transform()->children())
        world().destroy(child->gameObject());
    const std::vector<Weapon> loadout = WeaponCatalogue::loadout(world());
    std::vector<GameObject*> built;
    for (const Weapon& w : loadout) {
        GameObject* o = world().instantiate(w.Prefab, {}, Quaternion{1, 0, 0, 0}, transform());
        if (!o) continue;
        // Held in the view's own frame, whichever way the character faced when it was armed.
        o->transform()->localPosition = w.OffsetFromCamera;
        o->transform()->localRotation = Quaternion{1, 0, 0, 0};
        built.push_back(o);
        // An object without a script gets no slot, but it stays in built and so is still hidden
        // below.
        if (auto* script = o->GetComponent<WeaponScript>())
            allWeapons.emplace_back(script);
        else
            log().error(str("WeaponManager: weapon \"", w.Name, "\" (", w.Prefab, ") has no WeaponScript"));
    }
    // Scripts are gathered from each object's whole tree, so this list can hold weapons that have
    // no slot. WeaponPickUp takes those as allowed but not yet carried.
    for (GameObject* o : built)
        for (auto* s : o->GetComponentsInChildren<WeaponScript>(true))
            availableWeapons.emplace_back(s);
    for (GameObject* o : built)
        o->SetActive(false);
    // With no weapon Initialized stays false, and Update leaves at its first test.
    if (allWeapons.empty()) return;
    index = 0;
    TakeFirstWeapon(weaponAt(0));
    Initialized = true;
}

// Positions count from 0. One outside the list, or a slot whose weapon is gone, gives null.
GameObject* WeaponManager::weaponAt(int position) const {
    if (position < 0 || position >= static_cast<int>(allWeapons.size())) return nullptr;
    WeaponScript* w = allWeapons[static_cast<size_t>(position)].get();
    return w ? w->gameObject() : nullptr;
}

// Draws without the holster wait, since there is no earlier weapon to put away, and opens
// switching at once.
void WeaponManager::TakeFirstWeapon(GameObject* next) {
    if (!next) return;
    if (auto* source = GetComponent<AudioSource>(); source && !takeInAudio.empty()) {
        source->clip = takeInAudio;
        source->Play();
    }
    next->SetActive(true);
    if (auto* w = next->GetComponent<WeaponScript>()) w->selectWeapon();
    canSwitch = true;
    SelectedWeapon = next->GetComponent<WeaponScript>();
    publishWeaponName();
}

void WeaponManager::SwitchWeapons(GameObject* current, GameObject* next) {
    startSequence(switchSequence(Ref<GameObject>(current), Ref<GameObject>(next)), "weapon switch");
}

// With SwitchTime 0.5 the old weapon is told to deselect at once but stays active for half a
// second; then it is hidden and the new one activated. The objects are held as Refs and looked up
// again after the wait, because either may have gone by then. A null on one side skips only that
// half.
Sequence WeaponManager::switchSequence(Ref<GameObject> current, Ref<GameObject> next) {
    canSwitch = false;
    if (GameObject* c = current.get(); c && c->activeSelf())
        if (auto* w = c->GetComponent<WeaponScript>()) w->deselectWeapon();
    co_await seconds(SwitchTime);
    if (auto* source = GetComponent<AudioSource>(); source && !takeInAudio.empty()) {
        source->clip = takeInAudio;
        source->Play();
    }
    if (GameObject* c = current.get()) c->SetActive(false);
    if (GameObject* n = next.get()) {
        n->SetActive(true);
        if (auto* w = n->GetComponent<WeaponScript>()) w->selectWeapon();
    }
    canSwitch = true;
}

// Only deactivates the objects; index, SelectedWeapon and the slots stay as they are.
void WeaponManager::HideAllWeapons() {
    for (auto& w : allWeapons)
        if (WeaponScript* s = w.get()) s->gameObject()->SetActive(false);
}

void WeaponManager::publishWeaponName() {
    // The character's stream tells the other clients which third-person weapon to show.
    WeaponScript* w = SelectedWeapon.get();
    // With nothing selected the animation keeps the last name it was given.
    if (!w) return;
    if (auto* anim = transform()->root()->gameObject()->GetComponentInChildren<CharacterAnimation>(true))
        anim->activeWeapon = w->weaponName;
}

void WeaponManager::Update() {
    if (time().timeScale < 0.01f || !Initialized) return;
    const int count = static_cast<int>(allWeapons.size());
    // Code that changes weapons sets index or the slot's content, and the selection follows here.
    // It therefore names the new weapon while the old one is still being holstered.
    if (index >= 0 && index < count) SelectedWeapon = allWeapons[static_cast<size_t>(index)];
    publishWeaponName();
    if (count < 2) return;

    // Key "1" is slot 0, so key "3" selects slot 2. Slots past the ninth are reached only by wheel
    // or switch keys.
    for (int p = 1; p <= count && p <= 9; ++p) {
        if (!input().keyDown(std::to_string(p)) || !canSwitch || p - 1 == index) continue;
        if (GameObject* next = weaponAt(p - 1)) SwitchWeapons(weaponAt(index), next);
        index = p - 1;
    }
    const float wheel = input().axis("Mouse ScrollWheel");
    if (wheel > 0 || input().touchKeyDown("m")) {
        // Wraps around: with three weapons slot 2 is followed by slot 0, and going back below,
        // slot 0 is followed by slot 2.
        const int target = index + 1 >= count ? 0 : index + 1;
        if (GameObject* next = weaponAt(target)) {
            SwitchWeapons(weaponAt(index), next);
            index = target;
        }
    }
    if (wheel < 0 || input().touchKeyDown("n")) {
        const int target = index - 1 < 0 ? count - 1 : index - 1;
        if (GameObject* next = weaponAt(target)) {
            SwitchWeapons(weaponAt(index), next);
            index = target;
        }
    }
}

}  // namespace sk
