// Field encoding: little-endian fixed-size numbers, length-prefixed strings and arrays, tagged values.
#include "platform/net/WireCodec.h"

#include <cmath>

#include "platform/core/Str.h"

namespace sk {

namespace nl = netlimits;

// Low byte first, and the shifts fix that order whatever the host's own: 0x0102 goes out as 02 01.
// The raw writers append without any check, so ranges are the callers' concern.
void WireEncoder::raw16(uint16_t v) {
    out_.push_back(static_cast<uint8_t>(v));
    out_.push_back(static_cast<uint8_t>(v >> 8));
}
void WireEncoder::raw32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void WireEncoder::raw64(uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Seven bits a byte, low group first, with the top bit set on each byte but the last. 300 (0x12C)
// goes out as AC 02: the low seven bits 0x2C with the top bit added, then 300 >> 7 = 2. Zero still
// takes one byte.
void WireEncoder::varint(uint64_t v) {
    while (v >= 0x80) {
        out_.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out_.push_back(static_cast<uint8_t>(v));
}

// Static so that WireDecoder::integer can word its range error the same way.
std::string WireEncoder::outOfRange(int64_t x, int64_t min, int64_t max) {
    return str(x, " is outside ", min, "..", max);
}

// Keeps the first reason. Encoding is not stopped: later fields still append their bytes, so the
// output means nothing once failed() is true and the caller has to check it before sending.
void WireEncoder::fail(const char* field, const std::string& reason) {
    if (error_.empty()) error_ = str("field '", field, "': ", reason);
}

// Checks the limit before writing, so a refused array or table leaves no count behind and its
// caller skips the items.
bool WireEncoder::count(const char* field, size_t n, size_t max) {
    if (n > max) {
        fail(field, str(n, " items, at most ", max));
        return false;
    }
    varint(n);
    return true;
}

void WireEncoder::boolean(const char*, const bool& v) {
    raw8(v ? 1 : 0);
}

void WireEncoder::real(const char* field, const double& v) {
    // NaN and infinities are refused here as well as in the decoder, so the sender learns of a bad
    // number before the receiver would reject the message.
    if (!std::isfinite(v)) return fail(field, "not a finite number");
    uint64_t bits = 0;
    // Copies the bit pattern; a pointer cast would break the aliasing rules.
    std::memcpy(&bits, &v, 8);
    raw64(bits);
}

void WireEncoder::text(const char* field, const std::string& v, size_t maxBytes) {
    // The length counts bytes, not characters, and is checked before anything is written.
    if (v.size() > maxBytes) return fail(field, str("text of ", v.size(), " bytes, at most ", maxBytes));
    varint(v.size());
    out_.insert(out_.end(), v.begin(), v.end());
}

void WireEncoder::texts(const char* field, const std::vector<std::string>& v, size_t maxCount,
                        size_t maxBytes) {
    if (!count(field, v.size(), maxCount)) return;
    // Each string carries its own length. One that is too long records the failure while the loop
    // runs on, which is harmless because the output is already void.
    for (auto& s : v)
        text(field, s, maxBytes);
}

// A free function that needs only the encoder's public raw32 and fail, shared by the vector, the
// quaternion and the float case of a tagged value.
static void putFloat(WireEncoder& e, const char* field, float f) {
    if (!std::isfinite(f)) return e.fail(field, "not a finite number");
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    e.raw32(bits);
}

void WireEncoder::vector3(const char* field, const Vector3& v) {
    putFloat(*this, field, v.x);
    putFloat(*this, field, v.y);
    putFloat(*this, field, v.z);
}

// The wire order is x, y, z, w; WireDecoder::quaternion has to read the same order.
void WireEncoder::quaternion(const char* field, const Quaternion& v) {
    putFloat(*this, field, v.x);
    putFloat(*this, field, v.y);
    putFloat(*this, field, v.z);
    putFloat(*this, field, v.w);
}

void WireEncoder::value(const char* field, const NetValue& v) {
    // The tag is the variant's index, and the decoder casts it to NetKind. The alternatives of
    // NetValue and the enumerators of NetKind therefore have to stay in the same order, or values
    // would be read back as another kind.
    raw8(static_cast<uint8_t>(v.index()));
    struct Visitor {
        WireEncoder& e;
        const char* field;
        // A null is its tag alone, with no payload.
        void operator()(std::monostate) const {}
        void operator()(bool b) const { e.boolean(field, b); }
        // Four fixed bytes, unlike integer(), which writes a zigzag varint. The cast keeps the
        // two's complement bits, so -1 travels as FF FF FF FF.
        void operator()(int32_t i) const { e.raw32(static_cast<uint32_t>(i)); }
        void operator()(float f) const { putFloat(e, field, f); }
        void operator()(double d) const { e.real(field, d); }
        void operator()(const std::string& s) const { e.text(field, s, nl::kMaxStringBytes); }
        void operator()(const Vector3& p) const { e.vector3(field, p); }
        void operator()(const Quaternion& q) const { e.quaternion(field, q); }
        void operator()(const IntArray& a) const {
            if (!e.count(field, a.size(), nl::kMaxIntArray)) return;
            for (int32_t i : a)
                e.raw32(static_cast<uint32_t>(i));
        }
        void operator()(const ByteArray& a) const {
            if (!e.count(field, a.size(), nl::kMaxByteArray)) return;
            // A local struct has the access rights of the member function around it, which is why
            // it can reach the private out_ and append the bytes in one go.
            e.out_.insert(e.out_.end(), a.begin(), a.end());
        }
        // Goes through integer(), so the number is range-checked and zigzagged: actor 5 is written
        // as the byte 10.
        void operator()(const PlayerRef& p) const { e.integer(field, p.actorNumber, 0, nl::kMaxActorNumber); }
    };
    std::visit(Visitor{*this, field}, v);
}

void WireEncoder::values(const char* field, const std::vector<NetValue>& v, size_t maxCount) {
    if (!count(field, v.size(), maxCount)) return;
    for (auto& x : v)
        value(field, x);
}

// The count, then each key followed by its tagged value, in the table's own iteration order.
void WireEncoder::table(const char* field, const PropertyTable& t, size_t maxKeys) {
    if (!count(field, t.size(), maxKeys)) return;
    for (auto& [k, v] : t) {
        // The decoder refuses an empty key too. The count is already written by now, but the
        // recorded failure voids the output.
        if (k.empty()) return fail(field, "empty property key");
        text(field, k, nl::kMaxNameBytes);
        value(field, v);
    }
}

// ---- decoding ----

void WireDecoder::fail(const char* field, const std::string& reason) {
    if (error_.empty()) error_ = str("field '", field, "': ", reason);
    // Jumping to the end leaves remaining() at 0, so each later read of a byte or more fails as
    // well and a visit can run to its end without checking after each field. The first reason is
    // the one kept.
    p_ = end_;
}

// The raw readers return false on short input without recording why; this check in front of them
// supplies the field's name and the reason. Asking failed() first matters when n is 0, which would
// otherwise pass after an earlier failure.
bool WireDecoder::need(const char* field, size_t n) {
    if (failed()) return false;
    if (remaining() < n) {
        fail(field, "message ends early");
        return false;
    }
    return true;
}

bool WireDecoder::raw8(uint8_t& v) {
    if (remaining() < 1) return false;
    v = *p_++;
    return true;
}
bool WireDecoder::raw16(uint16_t& v) {
    if (remaining() < 2) return false;
    // The bytes are widened to int before the shift, so the high byte is not lost.
    v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
    p_ += 2;
    return true;
}
bool WireDecoder::raw32(uint32_t& v) {
    if (remaining() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(p_[i]) << (8 * i);
    p_ += 4;
    return true;
}
bool WireDecoder::raw64(uint64_t& v) {
    if (remaining() < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(p_[i]) << (8 * i);
    p_ += 8;
    return true;
}

// Reads what WireEncoder::varint writes: AC 02 gives 0x2C + (2 << 7) = 300. On failure v keeps its
// old value.
bool WireDecoder::varint(const char* field, uint64_t& v, int maxBytes) {
    if (failed()) return false;
    uint64_t out = 0;
    for (int i = 0; i < maxBytes; ++i) {
        if (p_ >= end_) {
            fail(field, "message ends early");
            return false;
        }
        const uint8_t b = *p_++;
        out |= static_cast<uint64_t>(b & 0x7f) << (7 * i);
        if (!(b & 0x80)) {
            // A last byte of zero adds nothing, as in 80 00 for 0. Refusing it leaves one accepted
            // spelling for a number; a single 00 is still the valid zero.
            if (i > 0 && b == 0) {
                fail(field, "a number written longer than it needs");
                return false;
            }
            v = out;
            return true;
        }
    }
    fail(field, "a number longer than its bounds allow");
    return false;
}

bool WireDecoder::count(const char* field, size_t& n, size_t max) {
    uint64_t c = 0;
    // Five bytes hold 35 bits, ample for a count. The limit is compared in 64 bits, before the
    // result is narrowed to size_t.
    if (!varint(field, c, 5)) return false;
    if (c > max) {
        fail(field, str(c, " items, at most ", max));
        return false;
    }
    n = c;
    return true;
}

void WireDecoder::boolean(const char* field, bool& v) {
    uint8_t b = 0;
    if (!need(field, 1) || !raw8(b)) return;
    // Only the two bytes the encoder writes are accepted.
    if (b > 1) return fail(field, str("bool byte ", int(b), " is neither 0 nor 1"));
    v = b == 1;
}

void WireDecoder::real(const char* field, double& v) {
    uint64_t bits = 0;
    if (!need(field, 8) || !raw64(bits)) return;
    double d = 0;
    std::memcpy(&d, &bits, 8);
    if (!std::isfinite(d)) return fail(field, "not a finite number");
    v = d;
}

bool WireDecoder::finiteFloat(const char* field, float& f) {
    uint32_t bits = 0;
    if (!need(field, 4) || !raw32(bits)) return false;
    // f is overwritten even when the number is then refused, so callers read into a local and copy
    // it on success.
    std::memcpy(&f, &bits, 4);
    if (!std::isfinite(f)) {
        fail(field, "not a finite number");
        return false;
    }
    return true;
}

void WireDecoder::text(const char* field, std::string& v, size_t maxBytes) {
    uint64_t n = 0;
    if (!varint(field, n, 5)) return;
    if (n > maxBytes) return fail(field, str("text of ", n, " bytes, at most ", maxBytes));
    // Checked before the copy, so a length larger than what is left of the message never reaches
    // assign.
    if (!need(field, n)) return;
    v.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
}

void WireDecoder::texts(const char* field, std::vector<std::string>& v, size_t maxCount, size_t maxBytes) {
    size_t n = 0;
    if (!count(field, n, maxCount)) return;
    v.clear();
    // Stops at the first failure, which can leave v partly filled; the caller has to look at
    // failed() before using it.
    for (size_t i = 0; i < n && !failed(); ++i)
        text(field, v.emplace_back(), maxBytes);
}

void WireDecoder::vector3(const char* field, Vector3& v) {
    Vector3 r{};
    // Assigned only when all three components were read, so v is never half new and half old.
    if (finiteFloat(field, r.x) && finiteFloat(field, r.y) && finiteFloat(field, r.z)) v = r;
}

void WireDecoder::quaternion(const char* field, Quaternion& v) {
    float x = 0, y = 0, z = 0, w = 0;
    if (finiteFloat(field, x) && finiteFloat(field, y) && finiteFloat(field, z) && finiteFloat(field, w))
        v = Quaternion{w, x, y, z};
}

// Reads one tag byte and then the payload of that kind. After a failure v may hold its old value
// or a default one, depending on the kind, so only failed() tells whether it is usable.
void WireDecoder::value(const char* field, NetValue& v) {
    uint8_t tag = 0;
    if (!need(field, 1) || !raw8(tag)) return;
    switch (static_cast<NetKind>(tag)) {
        case NetKind::Null:
            v = std::monostate{};
            return;
        case NetKind::Bool: {
            bool b = false;
            boolean(field, b);
            v = b;
            return;
        }
        case NetKind::Int: {
            uint32_t raw = 0;
            if (need(field, 4) && raw32(raw)) v = static_cast<int32_t>(raw);
            return;
        }
        case NetKind::Float: {
            float f = 0;
            if (finiteFloat(field, f)) v = f;
            return;
        }
        case NetKind::Double: {
            double d = 0;
            real(field, d);
            v = d;
            return;
        }
        case NetKind::String: {
            std::string s;
            text(field, s, nl::kMaxStringBytes);
            v = std::move(s);
            return;
        }
        case NetKind::Vector3: {
            Vector3 p{};
            vector3(field, p);
            v = p;
            return;
        }
        case NetKind::Quaternion: {
            Quaternion q{1, 0, 0, 0};
            quaternion(field, q);
            v = q;
            return;
        }
        case NetKind::IntArray: {
            size_t n = 0;
            // Both checks come before the allocation: the count must be within the limit and the
            // message must really hold n * 4 bytes. A short message claiming many items therefore
            // allocates nothing.
            if (!count(field, n, nl::kMaxIntArray) || !need(field, n * 4)) return;
            IntArray a(n);
            for (auto& x : a) {
                uint32_t raw = 0;
                // The result can be ignored because need() has already covered the whole array.
                raw32(raw);
                x = static_cast<int32_t>(raw);
            }
            v = std::move(a);
            return;
        }
        case NetKind::ByteArray: {
            size_t n = 0;
            if (!count(field, n, nl::kMaxByteArray) || !need(field, n)) return;
            v = ByteArray(p_, p_ + n);
            p_ += n;
            return;
        }
        case NetKind::Player: {
            PlayerRef p;
            integer(field, p.actorNumber, 0, nl::kMaxActorNumber);
            v = p;
            return;
        }
        // A tag equal to Count is no value kind and, like a larger one, ends in the failure below.
        case NetKind::Count:
            break;
    }
    fail(field, str("unknown value kind ", int(tag)));
}

void WireDecoder::values(const char* field, std::vector<NetValue>& v, size_t maxCount) {
    size_t n = 0;
    if (!count(field, n, maxCount)) return;
    v.clear();
    for (size_t i = 0; i < n && !failed(); ++i)
        value(field, v.emplace_back());
}

// Replaces the old contents once the count has been accepted; a failure after that leaves the
// entries read so far.
void WireDecoder::table(const char* field, PropertyTable& t, size_t maxKeys) {
    size_t n = 0;
    if (!count(field, n, maxKeys)) return;
    t.clear();
    for (size_t i = 0; i < n && !failed(); ++i) {
        std::string key;
        text(field, key, nl::kMaxNameBytes);
        if (failed()) return;
        if (key.empty()) return fail(field, "empty property key");
        // Looked up before t[key] creates the entry. Without this a repeated key would silently
        // overwrite the earlier value.
        if (t.count(key)) return fail(field, str("property key \"", key, "\" appears twice"));
        value(field, t[key]);
    }
}

// Encodes into a scratch encoder and measures it, tag included: an Int gives 1 + 4 = 5 bytes.
size_t encodedSize(const NetValue& v) {
    WireEncoder e;
    e.value("value", v);
    return e.bytes().size();
}

size_t encodedSize(const PropertyTable& t) {
    // Two bytes stand for the count, and two more for each key's length. One key "hp" holding an
    // Int gives 2 + 2 + 2 + 5 = 11, where table() would write 9.
    size_t n = 2;
    for (auto& [k, v] : t)
        n += 2 + k.size() + encodedSize(v);
    return n;  // counts and lengths at their widest, so a quota never depends on how short they came out
}

}  // namespace sk
