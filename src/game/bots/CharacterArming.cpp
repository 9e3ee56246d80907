// Tagging a spawned character and filling in the hit boxes of other players' copies.
#include "game/bots/CharacterArming.h"

#include "game/player/HitBox.h"
#include "game/player/PlayerDamage.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Physics.h"

namespace sk::CharacterArming {

void armOwn(GameObject& character) {
    // The look, camera and weapon holder come with the character's template.
    character.tag = "Player";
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
