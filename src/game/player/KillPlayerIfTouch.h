// KillPlayerIfTouch: a hazard. The local player's character that collides with it dies; a vehicle
// that collides with it is destroyed.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class KillPlayerIfTouch : public Component {
public:
    SK_COMPONENT(KillPlayerIfTouch)

    void OnCollisionEnter(const Collision& collision) override;
    // What touching the hazard does to an object (the collision's other side).
    void touched(GameObject& other);
};

}  // namespace sk
