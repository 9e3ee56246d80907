// ApplicationManager: the quit button.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class ApplicationManager : public Component {
public:
    SK_COMPONENT(ApplicationManager)
    void Awake() override;
    void Quit();
};

}  // namespace sk
