// TimedRemoval: removes its object a while after it starts (decals, corpses and other leftovers).
#pragma once

#include "platform/core/Component.h"

namespace sk {

class TimedRemoval : public Component {
public:
    SK_COMPONENT(TimedRemoval)

    float lifeTime = 10;

    void Deserialize(Fields& f) override;
    void Start() override;
};

}  // namespace sk
