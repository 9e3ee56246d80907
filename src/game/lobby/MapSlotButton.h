// MapSlotButton: a map button of the creation form; a click chooses map `MapId` of the connection
// manager's list (an id outside the list changes nothing).
#pragma once

#include "platform/core/Component.h"
#include "platform/gui/PointerHandler.h"

namespace sk {

class MapSlotButton : public Component, public PointerHandler {
    SK_COMPONENT(MapSlotButton)

public:
    int MapId = 0;
    void Deserialize(Fields& f) override;
    void OnPointerClick() override;
};

}  // namespace sk
