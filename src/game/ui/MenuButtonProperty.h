// MenuButtonProperty: the selected button of one selection group of menu buttons.
#pragma once

#include <string>

#include "platform/core/Ref.h"

namespace sk {

class MenuButton;

struct MenuButtonProperty {
    std::string kind;
    Ref<MenuButton> button;  // reads as null once the button is destroyed
};

}  // namespace sk
