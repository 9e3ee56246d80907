// AnimationClip: a named clip with a length in seconds and a wrap mode, as content data gives it:
// {"name": "Reload", "length": 1.2, "wrapMode": "Once"}. A clip may key bones of its player's
// skeleton with one held pose each, "pose": {"Hips/Spine": [x, y, z]} (local Euler degrees, by path
// below the skeleton); a clip without keys drives no bone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"

namespace sk {

enum class WrapMode { Default, Once, Loop, PingPong, ClampForever };

bool parseWrapMode(std::string_view text, WrapMode& out);

struct AnimationClip {
    AnimationClip() = default;
    AnimationClip(std::string n, float len = 0, WrapMode wrap = WrapMode::Default)
        : name(std::move(n)), length(len), wrapMode(wrap) {}

    std::string name;
    float length = 0;
    WrapMode wrapMode = WrapMode::Default;
    struct BoneKey {
        std::string bone;  // path below the skeleton's root
        Quaternion rotation{1, 0, 0, 0};
    };
    std::vector<BoneKey> pose;
};

}  // namespace sk
