// The computer player's look on its own character.
#include "game/bots/CharacterArming.h"

#include "game/bots/LookFromMouse.h"
#include "platform/core/GameObject.h"

namespace sk::CharacterArming {

void armOwn(GameObject& character) {
    if (!character.GetComponentInChildren<LookFromMouse>(true)) character.AddComponent<LookFromMouse>();
}

}  // namespace sk::CharacterArming
