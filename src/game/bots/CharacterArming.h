// CharacterArming: gives a spawned character what a computer player needs and its template does not
// carry: the "Player" tag on the player's own character (its look, camera and weapon holder come with
// the template); on the other players' copies the "Remote" tag and a hit box on the body that hands
// hits to the health. Parts the template already has are left as they are.
#pragma once

namespace sk {

class GameObject;

namespace CharacterArming {

void armOwn(GameObject& character);
// `mate`: the copy belongs to a team-mate, whom this client's shots do not hurt.
void armCopy(GameObject& copy, bool mate);

}  // namespace CharacterArming

}  // namespace sk
