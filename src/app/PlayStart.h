// How a played client starts: the person's profile, the account service's addresses, then the splash,
// from which the start-up screens lead to the login scene and on to the lobby.
#pragma once

#include "game/accounts/Authentication.h"
#include "platform/core/Result.h"

namespace sk {
class World;
struct ProfileLocation;
}  // namespace sk

namespace sk::app {

// Opens the profile, sets the account service's addresses and loads the splash. Fails when the content has
// no splash.
Status startAtTheSplash(World& world, const ProfileLocation& profile, const ServiceAddresses& accounts);

}  // namespace sk::app
