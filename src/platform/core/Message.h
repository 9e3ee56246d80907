// Named messages between components: a name and at most one argument.
#pragma once

#include <string>
#include <variant>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace sk {

class GameObject;

using MessageArg = std::variant<std::monostate, float, int, std::string, Vector3, Ref<GameObject>>;

enum class SendMessageOptions { RequireReceiver, DontRequireReceiver };

// Reads a message argument as T; ints widen to float. Returns false when the kinds do not match.
template <class T>
bool messageArgAs(const MessageArg& arg, T& out) {
    if constexpr (std::is_same_v<T, float>) {
        if (auto* f = std::get_if<float>(&arg)) return out = *f, true;
        if (auto* i = std::get_if<int>(&arg)) return out = static_cast<float>(*i), true;
        return false;
    } else if constexpr (std::is_same_v<T, int>) {
        if (auto* i = std::get_if<int>(&arg)) return out = *i, true;
        return false;
    } else if constexpr (std::is_same_v<T, GameObject*>) {
        if (auto* r = std::get_if<Ref<GameObject>>(&arg)) return out = r->get(), true;
        return false;
    } else {
        if (auto* v = std::get_if<T>(&arg)) return out = *v, true;
        return false;
    }
}

const char* messageArgKind(const MessageArg& arg);

}  // namespace sk
