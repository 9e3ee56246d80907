// AmmoDeactivator: shows the grenade models of a loaded launcher and hides them once it is empty.
#pragma once

#include <vector>

#include "platform/core/Component.h"

namespace sk {

class WeaponScript;

class AmmoDeactivator : public Component {
    SK_COMPONENT(AmmoDeactivator)

public:
    std::vector<Ref<GameObject>> objectsToDeactivate;
    Ref<WeaponScript> weapScript;

    void Deserialize(Fields& f) override;
    void Start() override;
    void FixedUpdate() override;
};

}  // namespace sk
