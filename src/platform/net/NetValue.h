// The values the game exchanges over the network (properties, call arguments, stream data).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Math.h"

namespace sk {

// A reference to a player of the room by actor number (0: nobody).
struct PlayerRef {
    int32_t actorNumber = 0;
    bool operator==(const PlayerRef&) const = default;
};

using IntArray = std::vector<int32_t>;
using ByteArray = std::vector<uint8_t>;

// Order matters: it is the kind tag on the wire.
using NetValue = std::variant<std::monostate, bool, int32_t, float, double, std::string, Vector3, Quaternion,
                              IntArray, ByteArray, PlayerRef>;

enum class NetKind : uint8_t {
    Null = 0,
    Bool,
    Int,
    Float,
    Double,
    String,
    Vector3,
    Quaternion,
    IntArray,
    ByteArray,
    Player,
    Count
};

// Property tables: keys in a stable order so every client merges and lists them alike.
using PropertyTable = std::map<std::string, NetValue>;

inline NetKind kindOf(const NetValue& v) {
    return static_cast<NetKind>(v.index());
}
const char* kindName(NetKind kind);
inline const char* kindName(const NetValue& v) {
    return kindName(kindOf(v));
}
// Exact equality (floats compared bit for bit through ==; quaternions component-wise).
bool sameValue(const NetValue& a, const NetValue& b);
// A short readable form for logs: 3, 1.5f, "text", (1, 2, 3), [1, 2], player #4.
std::string describe(const NetValue& v);

// A number (int, float or double) as decimal text with a "." separator and no more digits than it needs
// ("7", "1.5", "-0.25"); nothing for any other kind and for values that are not finite.
std::optional<std::string> numberAsText(const NetValue& v);

// Typed reads: false when the kind differs.
template <class T>
bool netValueAs(const NetValue& v, T& out) {
    if (auto* p = std::get_if<T>(&v)) {
        out = *p;
        return true;
    }
    return false;
}

}  // namespace sk
