// TeamPicker: sits beside a join-team menu button and says which team it joins (0 team 1, else team 2).
#pragma once

#include <cstdint>

#include "platform/core/Component.h"

namespace sk {

class TeamPicker : public Component {
    SK_COMPONENT(TeamPicker)

public:
    int32_t TeamID = 0;
    void Deserialize(Fields& f) override;
};

}  // namespace sk
