// xoshiro256** with splitmix64 seeding; distributions written out so results do not depend on the library.
#include "platform/core/Random.h"

#include <cmath>

namespace sk {

// Expands one seed into four state words, then steps that state once per next() call; the other
// draws are all built on next(). Results therefore depend on the seed and on the exact order of
// calls, and the sphere and circle methods use a varying number of draws.
static uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

static uint64_t rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

void Random::setSeed(uint64_t seed) {
    // splitmix advances seed by reference, so each word gets a different value.
    for (auto& s : s_)
        s = splitmix(seed);
}

uint64_t Random::next() {
    uint64_t result = rotl(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    // The 64-bit difference cannot overflow, even from the lowest int to the highest.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
    return static_cast<int>(min + static_cast<int64_t>(next() % span));
}

float Random::value() {
    // 24 random bits over 2^24 - 1 so both 0 and 1 can come out.
    return static_cast<float>(next() >> 40) / static_cast<float>((1u << 24) - 1);
}

float Random::Range(float min, float max) {
    return min + (max - min) * value();
}

Vector3 Random::insideUnitSphere() {
    while (true) {
        // Braces evaluate left to right, which fixes the draw order of x, y and z. Points outside
        // the sphere are redrawn, keeping the distribution uniform.
        Vector3 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (glm::dot(v, v) <= 1.0f) return v;
    }
}

Vector2 Random::insideUnitCircle() {
    while (true) {
        Vector2 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (glm::dot(v, v) <= 1.0f) return v;
    }
}

Vector3 Random::onUnitSphere() {
    while (true) {
        Vector3 v = insideUnitSphere();
        float m = std::sqrt(glm::dot(v, v));
        if (m > 1e-3f) return v / m;
    }
}

}  // namespace sk
