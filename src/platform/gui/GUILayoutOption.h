// Size options of automatically laid out controls: GUILayout::Width(100), ExpandWidth(false), ...
#pragma once

namespace sk {

struct GUILayoutOption {
    enum class Type { Width, Height, MinWidth, MaxWidth, MinHeight, MaxHeight, ExpandWidth, ExpandHeight };
    Type type = Type::Width;
    float value = 0;
};

}  // namespace sk
