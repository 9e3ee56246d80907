// Where a client that a person plays starts: the splash, which wipes away to the login scene. A front-end
// opens the profile first (the consent answer and "Agree" live there), then calls this, steps the world
// and ends once Application::quitRequested() is true.
#pragma once

#include "platform/core/Result.h"

namespace sk {

class World;

// Loads the splash scene; fails (changing nothing) when the content has no such scene.
Status loadFirstScene(World& world);

}  // namespace sk
