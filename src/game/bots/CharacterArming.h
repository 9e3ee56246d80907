// CharacterArming: gives a computer player's own character what only a computer player needs: a look
// turned by the "Mouse X" and "Mouse Y" axes that its input source drives. The character templates
// carry everything a player needs (weapon holder, look pivot, hit boxes), and the replication sets up
// the other players' copies, so nothing is added to those.
#pragma once

namespace sk {

class GameObject;

namespace CharacterArming {

void armOwn(GameObject& character);

}  // namespace CharacterArming

}  // namespace sk
