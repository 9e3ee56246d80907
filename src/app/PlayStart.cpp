// A played client's start.
#include "app/PlayStart.h"

#include "game/startup/FirstScene.h"
#include "platform/core/World.h"
#include "platform/store/PlayerPrefs.h"
#include "platform/store/ProfileDirectory.h"

namespace sk::app {

// Enters the world's scope, then opens the preferences and sets the account addresses before the
// first scene loads, so both are in place when its objects start.
Status startAtTheSplash(World& world, const ProfileLocation& profile, const ServiceAddresses& accounts) {
    World::Scope scope(world);
    world.system<PlayerPrefs>().openProfile(profile);
    Authentication::configuredAddresses.in(world) = accounts;
    return loadFirstScene(world);
}

}  // namespace sk::app
