// Clip state: wrapping of time and the bone subtrees a clip is restricted to.
#include "platform/anim/AnimationState.h"

#include <cmath>

#include "platform/core/Transform.h"

namespace sk {

// Turns wrap-mode text into the enum, maps a state's running clock to a position inside its clip,
// and decides which bones the clip may move. Sampling reads the clock without changing it. The
// adding, removing and testing of bones share one list, where empty means unrestricted.
bool parseWrapMode(std::string_view t, WrapMode& out) {
    // Unknown text returns false and leaves out untouched.
    if (t == "Default")
        out = WrapMode::Default;
    else if (t == "Once" || t == "Clamp")
        out = WrapMode::Once;
    else if (t == "Loop")
        out = WrapMode::Loop;
    else if (t == "PingPong")
        out = WrapMode::PingPong;
    else if (t == "ClampForever")
        out = WrapMode::ClampForever;
    else
        return false;
    return true;
}

float AnimationState::sampleTime() const {
    const double len = clip_.length;
    if (len <= 0) return 0;
    switch (wrapMode == WrapMode::Default ? clip_.wrapMode : wrapMode) {
        case WrapMode::Loop: {
            // fmod keeps the sign, so with length 2 a time of -0.5 becomes 1.5.
            double t = std::fmod(time_, len);
            return static_cast<float>(t < 0 ? t + len : t);
        }
        case WrapMode::PingPong: {
            // One cycle is there and back: with length 2, time 3 folds to 4 - 3 = 1.
            double t = std::fmod(std::fabs(time_), 2 * len);
            return static_cast<float>(t > len ? 2 * len - t : t);
        }
        default:
            return static_cast<float>(std::clamp(time_, 0.0, len));
    }
}

void AnimationState::AddMixingTransform(Transform* bone, bool recursive) {
    if (!bone) return;
    for (auto& m : mixing_)
        if (m.bone.get() == bone) {
            m.recursive = recursive;
            return;
        }
    mixing_.push_back({bone, recursive});
}

void AnimationState::RemoveMixingTransform(Transform* bone) {
    std::erase_if(mixing_, [bone](const Mix& m) { return !m.bone || m.bone.get() == bone; });
}

bool AnimationState::affects(const Transform* bone) const {
    if (mixing_.empty() || !bone) return true;
    for (const auto& m : mixing_) {
        const Transform* root = m.bone.get();
        // An expired bone matches nothing but still keeps the list non-empty, so the clip stays
        // restricted.
        if (!root) continue;
        if (root == bone || (m.recursive && bone->IsChildOf(root))) return true;
    }
    return false;
}

}  // namespace sk
