// The first scene of a played client.
#include "game/startup/FirstScene.h"

#include "game/lobby/SceneNames.h"
#include "platform/core/Content.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk {

// Checks that the splash scene exists before loading it, so a missing scene comes back as an error
// and the world is left untouched.
Status loadFirstScene(World& world) {
    if (!world.content().hasScene(SceneNames::Splash))
        return fail(str("the content has no scene \"", SceneNames::Splash, "\" to start at"));
    world.scenes().loadScene(SceneNames::Splash);
    return {};
}

}  // namespace sk
