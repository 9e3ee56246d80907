// LinkMobile: a button that opens the page of more games in the system browser.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Result.h"

namespace sk {

class LinkMobile : public Component {
public:
    SK_COMPONENT(LinkMobile)
    void Awake() override;
    Status moreGames(const std::string& address);
};

}  // namespace sk
