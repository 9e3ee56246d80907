// A seeded random generator per world (xoshiro256**): the same seed gives the same game on every machine.
#pragma once

#include <cstdint>

#include "platform/core/Math.h"

namespace sk {

class Random {
public:
    explicit Random(uint64_t seed = 1) { setSeed(seed); }
    void setSeed(uint64_t seed);

    uint64_t next();
    // min inclusive, max exclusive; returns min when max <= min.
    int Range(int min, int maxExclusive);
    // Both ends inclusive.
    float Range(float min, float max);
    // Uniform in 0..1 inclusive.
    float value();
    Vector3 insideUnitSphere();
    Vector2 insideUnitCircle();
    Vector3 onUnitSphere();

private:
    uint64_t s_[4]{};
};

}  // namespace sk
