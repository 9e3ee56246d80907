// Fixed-dt stepping for tests.
#include "support/WorldStepper.h"

namespace sk::test {

// Advances a World frame by frame, for a fixed count or until a condition holds, which is tested
// before each step and before the time limit.
void stepFrames(World& world, int frames, float dt) {
    for (int i = 0; i < frames; ++i)
        world.step(dt);
}

bool stepUntil(World& world, const std::function<bool()>& pred, double maxSeconds, float dt) {
    double end = world.time().unscaledTime + maxSeconds;
    while (!pred()) {
        if (world.time().unscaledTime >= end) return false;
        world.step(dt);
    }
    return true;
}

}  // namespace sk::test
