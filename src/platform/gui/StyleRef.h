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
    // The style to use with `skin`; `fallback` names the control's default style. A name the skin
    // does not have falls back to the built-in style of that name, then to the built-in label.
    const GUIStyle& resolve(const GUISkin& skin, const GUISkin& builtIn, const char* fallback) const {
        if (style_) return *style_;
        const std::string& name = name_.empty() ? fallbackName(fallback) : name_;
        if (const GUIStyle* s = skin.find(name)) return *s;
        if (const GUIStyle* s = builtIn.find(name)) return *s;
        if (const GUIStyle* s = skin.find(fallback)) return *s;
        return *builtIn.find("label");
    }

private:
    static const std::string& fallbackName(const char* f) {
        thread_local std::string name;  // scratch for the lookup only
        name = f;
        return name;
    }
    const GUIStyle* style_ = nullptr;
    std::string name_;
};

}  // namespace sk
