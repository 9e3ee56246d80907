// The field-level encoder and decoder. A message lists its fields once, in a `visit(v)` member; the
// same list writes it, reads it and checks every length, count and range. Integers travel as zigzag
// varints, counts and lengths as varints (7 bits a byte, low first), so small numbers take one byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/net/NetLimits.h"
#include "platform/net/NetValue.h"

namespace sk {

// Appends fields to a byte buffer. Its field methods have the same names and argument order as
// those of WireDecoder, which lets one templated visit(v) serve both directions. A field out of
// bounds records an error and does not throw, so the caller checks failed() once at the end.
class WireEncoder {
public:
    WireEncoder() = default;
    // Writes into `buffer` (emptied first), keeping its capacity; take() hands it back.
    explicit WireEncoder(std::vector<uint8_t> buffer) : out_(std::move(buffer)) { out_.clear(); }
    const std::vector<uint8_t>& bytes() const { return out_; }
    // Hands out the buffer itself without copying; once the caller has moved from it, the
    // encoder's contents are no longer to be relied on.
    std::vector<uint8_t>&& take() { return std::move(out_); }
    // The error text doubles as the failure flag; fail() always puts the field's name in it, so it
    // is never empty after a failure.
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    void raw8(uint8_t v) { out_.push_back(v); }
    void raw16(uint16_t v);
    void raw32(uint32_t v);
    void raw64(uint64_t v);
    void varint(uint64_t v);

    template <class T>
    void integer(const char* field, const T& v, int64_t min, int64_t max) {
        const auto x = static_cast<int64_t>(v);
        if (x < min || x > max) return fail(field, outOfRange(x, min, max));
        varint(zigzag(x));
    }
    // Folds the sign into bit 0 so that small negative numbers stay short: 3 becomes 6 and -3
    // becomes 5. The shift is done unsigned, and x >> 63 is all ones for a negative x, which flips
    // the other bits.
    static uint64_t zigzag(int64_t x) {
        return (static_cast<uint64_t>(x) << 1) ^ static_cast<uint64_t>(x >> 63);
    }
    void boolean(const char* field, const bool& v);
    void real(const char* field, const double& v);
    void text(const char* field, const std::string& v, size_t maxBytes);
    void texts(const char* field, const std::vector<std::string>& v, size_t maxCount, size_t maxBytes);
    void vector3(const char* field, const Vector3& v);
    void quaternion(const char* field, const Quaternion& v);
    void value(const char* field, const NetValue& v);
    void values(const char* field, const std::vector<NetValue>& v, size_t maxCount);
    void table(const char* field, const PropertyTable& t, size_t maxKeys);
    template <class S>
    void list(const char* field, const std::vector<S>& items, size_t maxCount) {
        if (!count(field, items.size(), maxCount)) return;
        // visit is not const because the decoder fills fields through the same list. The encoder's
        // methods take const references, so the item is not changed through them.
        for (auto& item : items)
            const_cast<S&>(item).visit(*this);
    }
    // Written in place, without a length or marker, so both sides must list the same fields in the
    // same order. Errors name the inner field.
    template <class S>
    void nested(const char*, const S& item) {
        const_cast<S&>(item).visit(*this);
    }

    void fail(const char* field, const std::string& reason);
    static std::string outOfRange(int64_t x, int64_t min, int64_t max);

private:
    bool count(const char* field, size_t n, size_t max);
    std::vector<uint8_t> out_;
    std::string error_;
};

// Reads from bytes it does not own, so they have to outlive it. Each read moves p_ towards end_;
// the first failure moves it there at once, and the remaining fields then fail quietly. Bytes left
// over at the end are not an error here; remaining() lets the caller test for them.
class WireDecoder {
public:
    WireDecoder(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    size_t remaining() const { return static_cast<size_t>(end_ - p_); }

    bool raw8(uint8_t& v);
    bool raw16(uint16_t& v);
    bool raw32(uint32_t& v);
    bool raw64(uint64_t& v);
    // A varint of at most `maxBytes` bytes; fails the field on a cut or overlong one.
    bool varint(const char* field, uint64_t& v, int maxBytes = 10);

    // The range is checked on the full 64-bit number before it is narrowed to T, so an oversized
    // one cannot wrap into range. On failure v is left alone.
    template <class T>
    void integer(const char* field, T& v, int64_t min, int64_t max) {
        uint64_t raw = 0;
        if (!varint(field, raw)) return;
        const int64_t x = unzigzag(raw);
        if (x < min || x > max) return fail(field, WireEncoder::outOfRange(x, min, max));
        v = static_cast<T>(x);
    }
    // Undoes zigzag: 5 gives 2 ^ -1 = -3, and 6 gives 3 ^ 0 = 3.
    static int64_t unzigzag(uint64_t u) {
        return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
    }
    void boolean(const char* field, bool& v);
    void real(const char* field, double& v);
    void text(const char* field, std::string& v, size_t maxBytes);
    void texts(const char* field, std::vector<std::string>& v, size_t maxCount, size_t maxBytes);
    void vector3(const char* field, Vector3& v);
    void quaternion(const char* field, Quaternion& v);
    void value(const char* field, NetValue& v);
    void values(const char* field, std::vector<NetValue>& v, size_t maxCount);
    void table(const char* field, PropertyTable& t, size_t maxKeys);
    template <class S>
    void list(const char* field, std::vector<S>& items, size_t maxCount) {
        size_t n = 0;
        if (!count(field, n, maxCount)) return;
        items.clear();
        // Items are added one at a time, so the vector grows only as far as reading succeeds.
        // After a failure its last item may be incomplete.
        for (size_t i = 0; i < n && !failed(); ++i)
            items.emplace_back().visit(*this);
    }
    template <class S>
    void nested(const char*, S& item) {
        item.visit(*this);
    }

    void fail(const char* field, const std::string& reason);

private:
    bool need(const char* field, size_t n);
    bool count(const char* field, size_t& n, size_t max);
    bool finiteFloat(const char* field, float& f);
    const uint8_t* p_;
    const uint8_t* end_;
    std::string error_;
};

// Encoded size of one value (for the property quotas).
size_t encodedSize(const NetValue& v);
size_t encodedSize(const PropertyTable& t);

}  // namespace sk
