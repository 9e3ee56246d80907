// Filling in the weapon holder, the look and the hit boxes of a spawned character.
#include "game/bots/CharacterArming.h"

#include "game/bots/LookFromMouse.h"
#include "game/player/FPScontroller.h"
#include "game/player/HitBox.h"
#include "game/player/PlayerDamage.h"
#include "game/weapons/WeaponManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/physics/Physics.h"

namespace sk::CharacterArming {

void armOwn(GameObject& character) {
    character.tag = "Player";
    if (!character.GetComponentInChildren<LookFromMouse>(true)) character.AddComponent<LookFromMouse>();
    if (character.GetComponentInChildren<WeaponManager>(true)) return;
    Transform* view = character.transform();
    if (auto* motor = character.GetComponent<FPScontroller>(); motor && motor->lookObj.get())
        view = motor->lookObj->transform();
    GameObject* holder = character.world().createObject("Weapons", view);
    holder->transform()->localPosition = {0, -0.05f, 0};
    holder->AddComponent<WeaponManager>();
}

void armCopy(GameObject& copy, bool mate) {
    copy.tag = "Remote";
    auto* health = copy.GetComponent<PlayerDamage>();
    if (!health) return;
    health->disableDamage = mate;
    if (copy.GetComponentInChildren<HitBox>(true)) {
        // The body parts take the hits: the movement capsule around them must not stop the shots.
        if (!copy.GetComponent<HitBox>()) copy.layer = Physics::IgnoreRaycastLayer;
        return;
    }
    auto* box = copy.AddComponent<HitBox>();
    box->playerDamage = health;
}

}  // namespace sk::CharacterArming
