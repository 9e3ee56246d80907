// WeaponPickUp: the local player's side of the weapons lying in the world. A pick-up of a carried weapon
// refills its reserve (up to a limit); one of a weapon the player may hold but does not carry is taken
// with the action key, replacing the selected weapon (thrown away as a pick-up of its own) or added to
// the carried ones. Both are granted by the room's master (see WeaponItem); the refill or the weapon
// comes only with the grant.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/gui/GUIStyle.h"
#include "platform/net/RpcReceiver.h"

namespace sk {

class WeaponManager;
class WeaponScript;
class WeaponItem;

class WeaponPickUp : public Component, public RpcReceiver {
    SK_COMPONENT(WeaponPickUp)

public:
    enum class PickUpStyle : int32_t { Replace = 0, Add = 1 };
    // A pick-up template per weapon, used to throw the replaced weapon.
    struct ThrowTemplate {
        std::string weapon;
        std::string templateName;
    };

    // ---- template data ----
    GUIStyle guiStyle;
    PickUpStyle pickUpStyle = PickUpStyle::Replace;
    int pickAmmoMultiply = 1;
    int reserveAmmoLimit = 3;
    float throwForce = 500;
    Ref<Transform> spawnObject;
    Ref<WeaponManager> weapManager;
    int actionsToDisplay = 5;
    float messageTimeOut = 5;
    std::vector<ThrowTemplate> weapons;

    // ---- run time ----
    std::vector<Ref<WeaponScript>> playerWeapons;
    std::vector<std::string> actionsList;
    std::vector<float> timer;
    std::string weapName;
    std::string weaponToThrow;  // the pick-up template of the selected weapon ("" for none)
    Ref<WeaponScript> newWeapon;
    Ref<GameObject> WeaponToPick;
    float color = 0;
    std::string text;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnGUI() override;

    // A pick-up came into range of the local player.
    void AssignWeapon(GameObject* pickUp);
    // The master granted the take this client asked for.
    void OnTakeGranted(WeaponItem& item);
    // Whether the weapon is among the carried ones.
    bool carries(const WeaponScript* weapon) const;
    // What a refill of this weapon would give now (0 when the reserve is at its limit or the knife).
    int refillAmount(const WeaponScript& weapon) const;

    // Remote call to the master's copy of this character: create the thrown copy as a room object.
    void ThrowPickUp(std::string templateName, Vector3 position, Quaternion rotation,
                     const MessageInfo& info);

private:
    enum class Want { None, Ammo, Weapon };
    void listMessage(std::string message);
    void takeWeapon();
    void throwSelected();
    bool ownCopy() const;

    Ref<GameObject> pendingItem_;
    Want pending_ = Want::None;
};

}  // namespace sk
