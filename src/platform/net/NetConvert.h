// Conversions between the game's C++ values and network values, for remote-call arguments and streams.
#pragma once

#include <string>
#include <type_traits>

#include "platform/net/NetPlayer.h"
#include "platform/net/NetValue.h"

namespace sk {

// Turns the C++ types passed to remote calls and streams into NetValue through one overload set,
// so a template such as NetStream::Send can call toNetValue(value) and let overload resolution
// pick the stored kind. A separate template names the kind a C++ type expects, for the error text
// when a read finds another one.
inline NetValue toNetValue(bool v) {
    return v;
}
inline NetValue toNetValue(int32_t v) {
    return v;
}
inline NetValue toNetValue(float v) {
    return v;
}
inline NetValue toNetValue(double v) {
    return v;
}
// Without this overload a string literal would decay to a pointer and convert to bool. The pointer
// must be non-null, and the text is copied.
inline NetValue toNetValue(const char* v) {
    return std::string(v);
}
inline NetValue toNetValue(const std::string& v) {
    return v;
}
inline NetValue toNetValue(const Vector3& v) {
    return v;
}
inline NetValue toNetValue(const Quaternion& v) {
    return v;
}
inline NetValue toNetValue(const IntArray& v) {
    return v;
}
inline NetValue toNetValue(const ByteArray& v) {
    return v;
}
inline NetValue toNetValue(const PlayerRef& v) {
    return v;
}
// Only the actor number goes into the value; nickname, flags and custom properties stay behind.
inline NetValue toNetValue(const NetPlayer& p) {
    return PlayerRef{p.actorNumber};
}
inline NetValue toNetValue(const NetValue& v) {
    return v;
}
// Keeps a literal nullptr from choosing the const char* overload, which would build a string from
// it.
inline NetValue toNetValue(std::nullptr_t) {
    return std::monostate{};
}

// The kind a C++ parameter type expects, for messages about mismatches.
template <class T>
const char* expectedKindName() {
    // Wording matches kindName, so Receive<float> meeting an int as second value reports "value 2
    // is a int, not a float".
    if constexpr (std::is_same_v<T, bool>)
        return "bool";
    else if constexpr (std::is_same_v<T, int32_t>)
        return "int";
    else if constexpr (std::is_same_v<T, float>)
        return "float";
    else if constexpr (std::is_same_v<T, double>)
        return "double";
    else if constexpr (std::is_same_v<T, std::string>)
        return "string";
    else if constexpr (std::is_same_v<T, Vector3>)
        return "vector";
    else if constexpr (std::is_same_v<T, Quaternion>)
        return "quaternion";
    else if constexpr (std::is_same_v<T, IntArray>)
        return "int array";
    else if constexpr (std::is_same_v<T, ByteArray>)
        return "byte array";
    else if constexpr (std::is_same_v<T, NetPlayer> || std::is_same_v<T, PlayerRef>)
        return "player";
    else if constexpr (std::is_same_v<T, NetValue>)
        return "any";
    else
        return "unsupported";
}

}  // namespace sk
