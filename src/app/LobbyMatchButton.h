// LobbyMatchButton: the window client's way from the lobby into a match while the lobby scene offers no
// match list of its own: one button that joins the named match when it is listed, or creates it, through
// the lobby's connection manager (as a match list's buttons would). In the match it turns on the match
// manager's own in-room overlay, which offers the teams, while the map has no team screen.
#pragma once

#include <string>

#include "game/accounts/Authentication.h"
#include "platform/core/Component.h"
#include "platform/core/Result.h"

namespace sk {
struct ProfileLocation;
}

namespace sk::app {

class LobbyMatchButton : public Component {
public:
    SK_COMPONENT(LobbyMatchButton)

    // The match's name as typed (the relay lists it as "<name>: <mode>"), map and round minutes.
    std::string matchName = "Skirmish";
    std::string map = "Warehouse";
    int minutes = 10;

    // The relay's name of the match.
    std::string listedName() const;
    // True while the button is up: in the lobby scene, connected, in no room.
    bool shown() const;
    // Joins the listed match or creates it; false (the connection manager says why) when neither started.
    bool enterMatch();

    void Update() override;
    void OnGUI() override;
};

// A client as a person starts it: the profile opened, the account service's addresses set, the splash
// loaded, and the lobby's match button on an object that survives loads. Fails when the content has no
// splash.
Result<LobbyMatchButton*> startAtTheSplash(World& world, const ProfileLocation& profile,
                                           const ServiceAddresses& accounts);

}  // namespace sk::app
