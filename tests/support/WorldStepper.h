// Test helpers for stepping worlds by hand with a fixed dt.
#pragma once

#include "platform/core/World.h"

namespace sk::test {

// Steps `frames` frames of dt.
void stepFrames(World& world, int frames, float dt = 0.02f);
// Steps frames of dt until pred() is true or `maxSeconds` of world time passed; returns pred().
bool stepUntil(World& world, const std::function<bool()>& pred, double maxSeconds, float dt = 0.02f);

}  // namespace sk::test
