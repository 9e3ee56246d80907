// CharacterArming: gives a computer player's own character what only a computer player needs. The
// character templates carry everything a player needs (look, camera, weapon holder, hit boxes) and the
// bots turn through the same look with the same sensitivity as a person, so all that is left is the
// "Player" tag of the character the bot plays; the replication sets up the other players' copies.
#pragma once

namespace sk {

class GameObject;

namespace CharacterArming {

void armOwn(GameObject& character);

}  // namespace CharacterArming

}  // namespace sk
