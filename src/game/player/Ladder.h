// Ladder: a ladder's trigger volume. The local player's character latches on when it walks in and lets
// go when it walks out; climbing runs from `ladderBottom` toward `ladderTop`.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

class LadderPlayer;

class Ladder : public Component {
    SK_COMPONENT(Ladder)

public:
    Ref<GameObject> ladderBottom, ladderTop;
    Vector3 climbDirection{0, 1, 0};

    void Deserialize(Fields& f) override;
    void Start() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    Vector3 ClimbDirection() const { return climbDirection; }

private:
    static LadderPlayer* localClimber(Collider& other);
};

}  // namespace sk
