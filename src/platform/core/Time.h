// The world's clock. Frame time advances once per step; during fixed steps `deltaTime` is the fixed step.
#pragma once

#include <cstdint>

namespace sk {

struct Time {
    double time = 0;               // scaled seconds since the world started (fixed time inside fixed steps)
    float deltaTime = 0;           // scaled seconds of this frame (the fixed step inside fixed steps)
    float fixedDeltaTime = 0.02f;  // length of one physics step; may be changed at run time
    float timeScale = 1;
    float maximumDeltaTime = 1.0f / 3.0f;  // scaled frame time beyond this is not simulated
    double unscaledTime = 0;
    float unscaledDeltaTime = 0;
    double fixedTime = 0;
    double frameTime = 0;  // scaled time of the current frame, also inside fixed steps
    double realtimeSinceStartup = 0;
    int64_t frameCount = 0;
    bool inFixedTimeStep = false;
};

}  // namespace sk
