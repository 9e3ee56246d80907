// The slot encodings of the change-only streams: varints, quarter-millimetre coordinates, yaw-only or
// smallest-three rotations, texts and flags.
#include "platform/net/StreamCodec.h"

#include <algorithm>
#include <cmath>

namespace sk::streamcodec {

namespace {

// Turns coordinates, rotations, texts and flags into compact bytes and back. The put functions
// append to out; putCoordinate and putRotation return false before writing anything if a value
// cannot be encoded. The get functions read at p, not past end, and move p over what they read, so
// reads must follow the order of writing. After a failed read p may already have moved, so the
// rest cannot be decoded from there.
constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfSqrt2 = 0.70710678118654752440;
// A yaw-only encoding is taken when it is at most this far (degrees) from the rotation.
constexpr double kYawTolerance = 0.005;

// Folds the sign into the lowest bit so that small negatives stay short: 0, -1, 1, -2 become 0, 1,
// 2, 3.
uint64_t zigzag(int64_t x) {
    return (static_cast<uint64_t>(x) << 1) ^ static_cast<uint64_t>(x >> 63);
}
int64_t unzigzag(uint64_t u) {
    return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
}

double angleBetween(double aw, double ax, double ay, double az, double bw, double bx, double by, double bz) {
    // A quaternion and its negative are the same rotation, hence the absolute value; the min below
    // keeps a dot rounded above 1 from making acos return NaN.
    const double dot = std::fabs(aw * bw + ax * bx + ay * by + az * bz);
    return 2.0 * std::acos(std::min(1.0, dot)) * 180.0 / kPi;
}

}  // namespace

// Seven bits per byte, lowest first, with the top bit set on all but the last: 300 becomes 0xAC
// 0x02.
void putVarint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

bool getVarint(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
    uint64_t out = 0;
    for (int i = 0; i < 10 && p < end; ++i) {
        const uint8_t b = *p++;
        out |= static_cast<uint64_t>(b & 0x7f) << (7 * i);
        if (!(b & 0x80)) {
            // 0x80 0x00 would be a second spelling of 0, so a zero byte at the end is refused
            // unless it stands alone.
            if (i > 0 && b == 0) return false;  // overlong
            v = out;
            return true;
        }
    }
    return false;
}

bool putCoordinate(std::vector<uint8_t>& out, float v) {
    if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) return false;
    // Rounds to the nearest step: with a step of 0.00025, 1.5 becomes 6000, zigzag 12000, which
    // takes two bytes.
    putVarint(out, zigzag(static_cast<int64_t>(std::llround(static_cast<double>(v) / kPositionStep))));
    return true;
}

bool getCoordinate(const uint8_t*& p, const uint8_t* end, float& v, std::string& error) {
    uint64_t u = 0;
    if (!getVarint(p, end, u)) {
        error = "a coordinate is cut or malformed";
        return false;
    }
    const double x = static_cast<double>(unzigzag(u)) * kPositionStep;
    if (std::fabs(x) > kMaxCoordinate) {
        error = "a coordinate is out of range";
        return false;
    }
    v = static_cast<float>(x);
    return true;
}

bool putRotation(std::vector<uint8_t>& out, const Quaternion& r) {
    double q[4] = {r.x, r.y, r.z, r.w};
    double len = 0;
    for (double c : q)
        len += c * c;
    if (!std::isfinite(len) || len < 1e-6) return false;
    len = std::sqrt(len);
    for (double& c : q)
        c /= len;
    // A turn about the up axis only: two bytes of angle.
    const double yaw = 2.0 * std::atan2(q[1], q[3]);  // -2pi..2pi
    double turns = yaw / (2.0 * kPi);
    // Brings the angle into 0..1 turn; the mask below sends a round-up to 65536 back to 0. 90
    // degrees is 0.25 turn, step 16384, bytes 0x00 0x40 after the kind byte.
    turns -= std::floor(turns);
    const auto step = static_cast<uint16_t>(std::llround(turns * 65536.0) & 0xffff);
    const double back = static_cast<double>(step) / 65536.0 * 2.0 * kPi;
    // Decodes the step and compares it with the full rotation, so a tilt beyond the tolerance
    // falls through to the long form. Rounding costs at most half a step, about 0.00275 degrees,
    // so a pure yaw passes.
    if (angleBetween(q[3], q[0], q[1], q[2], std::cos(back / 2), 0, std::sin(back / 2), 0) <= kYawTolerance) {
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(step));
        out.push_back(static_cast<uint8_t>(step >> 8));
        return true;
    }
    int largest = 0;
    for (int i = 1; i < 4; ++i)
        if (std::fabs(q[i]) > std::fabs(q[largest])) largest = i;
    // The largest component is not sent and the reader takes its positive root, so the others are
    // negated when it is negative; the rotation stays the same.
    const double sign = q[largest] < 0 ? -1.0 : 1.0;
    out.push_back(static_cast<uint8_t>(1 + largest));
    for (int i = 0; i < 4; ++i) {
        if (i == largest) continue;
        // No other component can exceed sqrt(1/2) in size, since the largest is at least as big,
        // so that range is spread over 16 bits.
        const double unit = std::clamp((sign * q[i] / kHalfSqrt2 + 1.0) / 2.0, 0.0, 1.0);
        const auto v = static_cast<uint16_t>(std::llround(unit * 65535.0));
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    return true;
}

bool getRotation(const uint8_t*& p, const uint8_t* end, Quaternion& r, std::string& error) {
    if (p >= end) {
        error = "a rotation is cut";
        return false;
    }
    const uint8_t mode = *p;
    // One kind byte plus a 16-bit angle, or plus three 16-bit components.
    const size_t need = mode == 0 ? 3 : 7;
    if (mode > 4) {
        error = str("rotation kind ", int(mode), " is unknown");
        return false;
    }
    if (static_cast<size_t>(end - p) < need) {
        error = "a rotation is cut";
        return false;
    }
    ++p;
    auto u16 = [&] {
        const uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
        p += 2;
        return v;
    };
    if (mode == 0) {
        const double a = static_cast<double>(u16()) / 65536.0 * 2.0 * kPi;
        r = Quaternion{static_cast<float>(std::cos(a / 2)), 0, static_cast<float>(std::sin(a / 2)), 0};
        return true;
    }
    const int largest = mode - 1;
    double q[4] = {0, 0, 0, 0};
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == largest) continue;
        q[i] = (static_cast<double>(u16()) / 65535.0 * 2.0 - 1.0) * kHalfSqrt2;
        sum += q[i] * q[i];
    }
    // Three components at their extremes give a sum of 1.5, so the max keeps the root from turning
    // NaN.
    q[largest] = std::sqrt(std::max(0.0, 1.0 - sum));
    double len = 0;
    for (double c : q)
        len += c * c;
    len = std::sqrt(len);  // never 0: either the largest is 1 or the others are not all 0
    // The constructor takes w first, while q is held as x, y, z, w.
    r = Quaternion{static_cast<float>(q[3] / len), static_cast<float>(q[0] / len),
                   static_cast<float>(q[1] / len), static_cast<float>(q[2] / len)};
    return true;
}

void putText(std::vector<uint8_t>& out, const std::string& s) {
    putVarint(out, s.size());
    out.insert(out.end(), s.begin(), s.end());
}

bool getText(const uint8_t*& p, const uint8_t* end, std::string& s, std::string& error) {
    uint64_t n = 0;
    if (!getVarint(p, end, n)) {
        error = "a text length is cut or malformed";
        return false;
    }
    if (n > kMaxTextBytes) {
        error = str("a text of ", n, " bytes, at most ", kMaxTextBytes);
        return false;
    }
    if (static_cast<uint64_t>(end - p) < n) {
        error = "a text is cut";
        return false;
    }
    s.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    p += n;
    return true;
}

void putFlag(std::vector<uint8_t>& out, bool b) {
    out.push_back(b ? 1 : 0);
}

bool getFlag(const uint8_t*& p, const uint8_t* end, bool& b, std::string& error) {
    if (p >= end || *p > 1) {
        error = p >= end ? "a flag is cut" : "a flag byte is neither 0 nor 1";
        return false;
    }
    b = *p++ == 1;
    return true;
}

}  // namespace sk::streamcodec
