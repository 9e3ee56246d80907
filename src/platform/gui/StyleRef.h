// A style argument: a style object, or the name of a style of the skin in use ("box"), or nothing
// (the control's own default style).
#pragma once

#include <string>

#include "platform/gui/GUIStyle.h"

namespace sk {

class StyleRef {
public:
    StyleRef() = default;
    StyleRef(const GUIStyle& style) : style_(&style) {}
    StyleRef(const char* name) : name_(name ? name : "") {}
    StyleRef(std::string name) : name_(std::move(name)) {}

    bool isDefault() const { return !style_ && name_.empty(); }
    // The style to use with `skin`; `fallback` names the control's default style.
    const GUIStyle& resolve(GUISkin& skin, const char* fallback) const {
        if (style_) return *style_;
        if (!name_.empty())
            if (const GUIStyle* s = skin.find(name_)) return *s;
        return skin.style(fallback);
    }

private:
    const GUIStyle* style_ = nullptr;
    std::string name_;
};

}  // namespace sk
