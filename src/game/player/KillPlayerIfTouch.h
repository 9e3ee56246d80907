// KillPlayerIfTouch: marks a hazard; a character that touches it dies.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class KillPlayerIfTouch : public Component {
public:
    const char* typeName() const override { return "KillPlayerIfTouch"; }
};

}  // namespace sk
