// Names and readable forms of network values.
#include "platform/net/NetValue.h"

#include <charconv>
#include <cmath>

#include "platform/core/Str.h"

namespace sk {

// Supplies the names, equality and text forms of NetValue. Kinds are named for error messages,
// equality never converts between kinds, numbers can be written with the fewest digits that keep
// their value, and describe renders whichever alternative is held by visiting the variant.
const char* kindName(NetKind kind) {
    switch (kind) {
        case NetKind::Null:
            return "null";
        case NetKind::Bool:
            return "bool";
        case NetKind::Int:
            return "int";
        case NetKind::Float:
            return "float";
        case NetKind::Double:
            return "double";
        case NetKind::String:
            return "string";
        case NetKind::Vector3:
            return "vector";
        case NetKind::Quaternion:
            return "quaternion";
        case NetKind::IntArray:
            return "int array";
        case NetKind::ByteArray:
            return "byte array";
        case NetKind::Player:
            return "player";
        // Count marks the end of the enum and is no kind itself, so it shares "unknown" with tags
        // outside the range. Having no default label lets compilers warn when a new kind is not
        // handled.
        case NetKind::Count:
            break;
    }
    return "unknown";
}

bool sameValue(const NetValue& a, const NetValue& b) {
    // Int 1 and float 1.0f therefore differ. Equal indexes also guarantee that the std::get below
    // finds a Quaternion in b.
    if (a.index() != b.index()) return false;
    if (auto* q = std::get_if<Quaternion>(&a)) {
        const auto& r = std::get<Quaternion>(b);
        return q->x == r.x && q->y == r.y && q->z == r.z && q->w == r.w;
    }
    // Floats compare through ==, so a NaN differs even from itself, while 0.0 equals -0.0.
    return a == b;
}

namespace {
template <class T>
std::optional<std::string> shortest(T value) {
    // std::to_chars would succeed on these and write "inf" or "nan", so they are turned away
    // first.
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value)) return std::nullopt;
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return std::nullopt;
    // std::to_chars writes no terminating zero; the end pointer sets the length.
    return std::string(buf, end);
}
}  // namespace

std::optional<std::string> numberAsText(const NetValue& v) {
    if (auto* i = std::get_if<int32_t>(&v)) return shortest(*i);
    // Formatted as float on purpose: 0.1f gives "0.1", but widened to double it would give
    // "0.10000000149011612".
    if (auto* f = std::get_if<float>(&v)) return shortest(*f);
    if (auto* d = std::get_if<double>(&v)) return shortest(*d);
    return std::nullopt;
}

std::string describe(const NetValue& v) {
    // A NetValue alternative that no overload accepts stops std::visit from compiling, so a new
    // kind needs its own line here.
    struct Visitor {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int32_t i) const { return std::to_string(i); }
        std::string operator()(float f) const { return str(f, "f"); }
        std::string operator()(double d) const { return str(d); }
        std::string operator()(const std::string& s) const { return str('"', s, '"'); }
        std::string operator()(const Vector3& p) const { return str('(', p.x, ", ", p.y, ", ", p.z, ')'); }
        std::string operator()(const Quaternion& q) const {
            return str('(', q.x, ", ", q.y, ", ", q.z, ", ", q.w, ')');
        }
        std::string operator()(const IntArray& a) const {
            std::vector<std::string> parts;
            for (int32_t i : a)
                parts.push_back(std::to_string(i));
            return str('[', join(parts, ", "), ']');
        }
        // Only the size is shown, which keeps a large array from flooding a log line.
        std::string operator()(const ByteArray& a) const { return str(a.size(), " bytes"); }
        std::string operator()(const PlayerRef& p) const { return str("player #", p.actorNumber); }
    };
    return std::visit(Visitor{}, v);
}

}  // namespace sk
