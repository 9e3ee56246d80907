// Test helpers for stepping worlds by hand with a fixed dt.
#pragma once

#include "platform/core/World.h"

namespace sk::test {

// The frame the tests step worlds by: the engine's physics step.
inline constexpr float kDt = 0.02f;

// Steps `frames` frames of dt.
void stepFrames(World& world, int frames, float dt = kDt);
// Steps frames of dt until pred() is true or `maxSeconds` of world time passed; returns pred().
bool stepUntil(World& world, const std::function<bool()>& pred, double maxSeconds, float dt = kDt);

}  // namespace sk::test
