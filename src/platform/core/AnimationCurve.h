// A curve of keys evaluated by cubic Hermite segments; clamped to the first and last key outside them.
#pragma once

#include <vector>

namespace sk {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);
    // Keys with flat tangents from (time, value) pairs.
    static AnimationCurve Flat(std::initializer_list<std::pair<float, float>> points);

    void AddKey(const Keyframe& key);
    float Evaluate(float time) const;
    const std::vector<Keyframe>& keys() const { return keys_; }

private:
    std::vector<Keyframe> keys_;  // sorted by time
};

}  // namespace sk
