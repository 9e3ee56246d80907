// The computer player's own character.
#include "game/bots/CharacterArming.h"

#include "platform/core/GameObject.h"

namespace sk::CharacterArming {

void armOwn(GameObject& character) {
    // The look, camera and weapon holder come with the character's template.
    character.tag = "Player";
}

}  // namespace sk::CharacterArming
