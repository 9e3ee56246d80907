// Ladder triggers: latching the local player's character on entry, releasing it on exit.
#include "game/player/Ladder.h"

#include "game/player/LadderPlayer.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"

namespace sk {

void Ladder::Deserialize(Fields& f) {
    f.getRef("ladderBottom", ladderBottom);
    f.getRef("ladderTop", ladderTop);
}

void Ladder::Start() {
    if (ladderBottom.get() && ladderTop.get()) {
        const Vector3 d = ladderTop->transform()->position() - ladderBottom->transform()->position();
        if (Vec3::Magnitude(d) > 1e-4f) climbDirection = d;
    }
}

LadderPlayer* Ladder::localClimber(Collider& other) {
    GameObject* root = other.transform()->root()->gameObject();
    // Only the local player's own character climbs here; the copies of other players are moved by
    // their owners' streams.
    if (root->tag != "Player") return nullptr;
    return root->GetComponent<LadderPlayer>();
}

void Ladder::OnTriggerEnter(Collider& other) {
    if (LadderPlayer* p = localClimber(other)) p->LatchLadder(*this);
}

void Ladder::OnTriggerExit(Collider& other) {
    LadderPlayer* p = localClimber(other);
    if (p && p->latchedToLadder && p->currentLadder.get() == this) p->UnlatchLadder();
}

}  // namespace sk
