// SetGameModeButton: a mode button of the creation form; a click makes `ModeToSet` ("TDM" or "DM")
// the mode of the match to create.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/gui/PointerHandler.h"

namespace sk {

class SetGameModeButton : public Component, public PointerHandler {
    SK_COMPONENT(SetGameModeButton)

public:
    std::string ModeToSet = "TDM";
    void Deserialize(Fields& f) override;
    void OnPointerClick() override;
};

}  // namespace sk
