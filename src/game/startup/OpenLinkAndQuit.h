// OpenLinkAndQuit: a button that opens an address in the system browser and then quits - only when the
// address was opened; otherwise the application stays and the reason is logged.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Result.h"

namespace sk {

class OpenLinkAndQuit : public Component {
public:
    SK_COMPONENT(OpenLinkAndQuit)
    void Awake() override;
    Status Open(const std::string& address);
};

}  // namespace sk
