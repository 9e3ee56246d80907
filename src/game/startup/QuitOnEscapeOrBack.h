// QuitOnEscapeOrBack: quits the application in the frame Escape (the back key) is pressed.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class QuitOnEscapeOrBack : public Component {
public:
    SK_COMPONENT(QuitOnEscapeOrBack)
    void Update() override;
};

}  // namespace sk
