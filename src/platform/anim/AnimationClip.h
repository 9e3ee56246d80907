// AnimationClip: a named clip with a length in seconds and a wrap mode, as content data gives it:
// {"name": "Reload", "length": 1.2, "wrapMode": "Once"}.
#pragma once

#include <string>
#include <string_view>

namespace sk {

enum class WrapMode { Default, Once, Loop, PingPong, ClampForever };

bool parseWrapMode(std::string_view text, WrapMode& out);

struct AnimationClip {
    std::string name;
    float length = 0;
    WrapMode wrapMode = WrapMode::Default;
};

}  // namespace sk
