// Maths helpers on GLM.
#include "platform/core/Math.h"

#include <algorithm>
#include <cmath>

namespace sk {

namespace Mathf {
// Stateless helpers for scalars, vectors, rotations and colours; the only values changed in place
// are SmoothDamp's velocity and OrthoNormalize's two vectors. Interpolations clamp t through
// Clamp01 unless their name says Unclamped, and the angle helpers go through Repeat and DeltaAngle
// to take the short way round. Vec3::Normalize returns exactly zero for input that is too short,
// so callers compare with zero to catch an unusable direction. The rotation builders then fall
// back to identity.
float Clamp(float value, float min, float max) {
    return value < min ? min : (value > max ? max : value);
}
int Clamp(int value, int min, int max) {
    return value < min ? min : (value > max ? max : value);
}
float Clamp01(float value) {
    return Clamp(value, 0.0f, 1.0f);
}
float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
// Also works with a above b: InverseLerp(10, 0, 2.5) is -7.5 / -10 = 0.75. Equal ends give 0
// instead of a division by zero.
float InverseLerp(float a, float b, float value) {
    return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
}
// floor, unlike fmod, wraps negative values upwards: Repeat(-30, 360) is -30 + 360 = 330. The
// clamp removes rounding error that would land just outside the range.
float Repeat(float t, float length) {
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}
float DeltaAngle(float current, float target) {
    float d = Repeat(target - current, 360.0f);
    // From 350 to 10, Repeat gives 20, which stays; from 10 to 350 it gives 340, which becomes
    // -20. Exactly 180 stays positive.
    if (d > 180.0f) d -= 360.0f;
    return d;
}
float LerpAngle(float a, float b, float t) {
    return a + DeltaAngle(a, b) * Clamp01(t);
}
float MoveTowards(float current, float target, float maxDelta) {
    // Landing exactly on target here prevents overshooting and jittering around it.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}
float MoveTowardsAngle(float current, float target, float maxDelta) {
    float delta = DeltaAngle(current, target);
    if (-maxDelta < delta && delta < maxDelta) return target;
    // Heads for current + delta, not target, so the step crosses the wrap the short way. The
    // result may leave 0..360: from 350 towards 10 by 15 gives 365.
    return MoveTowards(current, current + delta, maxDelta);
}
float PingPong(float t, float length) {
    // One period is there and back. With length 3, t = 4 stays 4 and gives 3 - |4 - 3| = 2, on the
    // way down.
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}
float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    // 3t² - 2t³ has zero slope at both ends; t = 0.25 becomes 0.15625.
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}
// Critically damped spring towards target. The caller must keep velocity between calls, as it
// carries the motion from one step to the next.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // Polynomial approximation of exp(-x): 1 at x = 0 and falling towards 0 for long steps.
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float original = target;
    float maxChange = maxSpeed * smoothTime;
    // Limiting the distance to maxSpeed * smoothTime limits the speed. The target is then moved to
    // match, so the motion still starts from current.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when the step reached or passed the real target from either side; it then stops there,
    // and velocity becomes 0.
    if ((original - current > 0.0f) == (out > original)) {
        out = original;
        velocity = deltaTime > 0 ? (out - original) / deltaTime : 0.0f;
    }
    return out;
}
bool Approximately(float a, float b) {
    // The tolerance grows with the larger magnitude, about 0.001 near 1000. The tiny floor lets
    // two zeros compare equal under the strict less-than.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1.1754944e-38f * 8.0f);
}
float Sign(float value) {
    return value >= 0.0f ? 1.0f : -1.0f;
}
}  // namespace Mathf

namespace Vec3 {
float Dot(const Vector3& a, const Vector3& b) {
    return glm::dot(a, b);
}
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return glm::cross(a, b);
}
float Magnitude(const Vector3& v) {
    return std::sqrt(glm::dot(v, v));
}
float SqrMagnitude(const Vector3& v) {
    return glm::dot(v, v);
}
float Distance(const Vector3& a, const Vector3& b) {
    return Magnitude(a - b);
}
Vector3 Normalize(const Vector3& v) {
    float m = Magnitude(v);
    return m > 1e-5f ? v / m : zero;
}
Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * Mathf::Clamp01(t);
}
Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * t;
}
Vector3 Slerp(const Vector3& a, const Vector3& b, float t) {
    t = Mathf::Clamp01(t);
    float la = Magnitude(a), lb = Magnitude(b);
    if (la < 1e-6f || lb < 1e-6f) return Lerp(a, b, t);
    Vector3 na = a / la, nb = b / lb;
    // Rounding can push the dot product of unit vectors slightly past 1, where acos returns NaN.
    float d = Mathf::Clamp(glm::dot(na, nb), -1.0f, 1.0f);
    float theta = std::acos(d) * t;
    // The part of nb perpendicular to na. Once normalised, it spans the turning plane with na, so
    // cos and sin of theta give the direction.
    Vector3 rel = nb - na * d;
    if (Magnitude(rel) < 1e-6f) {
        if (d > 0) return Lerp(a, b, t);
        // Opposite directions: turn about any perpendicular axis.
        Vector3 axis = Cross(na, std::fabs(na.x) < 0.9f ? right : up);
        rel = Normalize(axis);
    } else {
        rel = Normalize(rel);
    }
    return (na * std::cos(theta) + rel * std::sin(theta)) * Mathf::LerpUnclamped(la, lb, t);
}
Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
    Vector3 d = target - current;
    float m = Magnitude(d);
    // The zero test matters for a negative step, where the first test fails and d / m would divide
    // by zero.
    if (m <= maxDistanceDelta || m == 0.0f) return target;
    return current + d / m * maxDistanceDelta;
}
Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
    float m = Magnitude(v);
    return m > maxLength && m > 0 ? v / m * maxLength : v;
}
// onNormal may have any length, since the division by its squared length cancels it. A near-zero
// onNormal gives zero, so ProjectOnPlane then returns v unchanged.
Vector3 Project(const Vector3& v, const Vector3& onNormal) {
    float sq = glm::dot(onNormal, onNormal);
    return sq < 1e-12f ? zero : onNormal * (glm::dot(v, onNormal) / sq);
}
Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
    return v - Project(v, planeNormal);
}
// normal is used as given and must be unit length for a true mirror image.
Vector3 Reflect(const Vector3& direction, const Vector3& normal) {
    return direction - 2.0f * glm::dot(direction, normal) * normal;
}
Vector3 Scale(const Vector3& a, const Vector3& b) {
    return a * b;
}
void OrthoNormalize(Vector3& normal, Vector3& tangent) {
    normal = Normalize(normal);
    if (normal == zero) normal = forward;
    tangent = ProjectOnPlane(tangent, normal);
    tangent = Normalize(tangent);
    // The tangent was zero or parallel to normal, so any perpendicular will do. Switching to right
    // when normal is nearly vertical keeps the cross product from vanishing.
    if (tangent == zero) tangent = Normalize(Cross(normal, std::fabs(normal.y) < 0.9f ? up : right));
}
float Angle(const Vector3& from, const Vector3& to) {
    float denom = std::sqrt(SqrMagnitude(from) * SqrMagnitude(to));
    if (denom < 1e-15f) return 0.0f;
    float d = Mathf::Clamp(glm::dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(d) * Mathf::Rad2Deg;
}
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    float a = Angle(from, to);
    float s = glm::dot(axis, Cross(from, to));
    return s < 0 ? -a : a;
}
}  // namespace Vec3

namespace Quat {
Quaternion AngleAxis(float degrees, const Vector3& axis) {
    Vector3 n = Vec3::Normalize(axis);
    if (n == Vec3::zero) return identity;
    return glm::angleAxis(degrees * Mathf::Deg2Rad, n);
}
Quaternion Euler(float x, float y, float z) {
    // The rightmost factor acts first, giving the order z, x, y. EulerAngles relies on this same
    // product.
    return AngleAxis(y, Vec3::up) * AngleAxis(x, Vec3::right) * AngleAxis(z, Vec3::forward);
}
Quaternion Euler(const Vector3& e) {
    return Euler(e.x, e.y, e.z);
}

static float wrap360(float degrees) {
    // fmod keeps the sign of its input, so -90 stays -90 and needs the added turn to become 270.
    float a = std::fmod(degrees, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 359.9995f) a = 0.0f;  // float noise just below a full turn reads as 0
    return a;
}

Vector3 EulerAngles(const Quaternion& qIn) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    auto R = [&](int r, int c) { return m[c][r]; };  // glm is column-major
    // R = Ry * Rx * Rz  =>  R12 = -sin(x), R02 = sin(y)cos(x), R22 = cos(y)cos(x), R10 = cos(x)sin(z), R11 =
    // cos(x)cos(z)
    float sx = Mathf::Clamp(-R(1, 2), -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Beyond about 89.7 degrees of pitch cos(x) is nearly 0, and both atan2 calls would work on
    // rounding noise.
    if (std::fabs(sx) < 0.99999f) {
        y = std::atan2(R(0, 2), R(2, 2));
        z = std::atan2(R(1, 0), R(1, 1));
    } else {
        // Looking straight up or down: z and y turn about the same axis, put it all in y.
        z = 0.0f;
        // With z = 0 the matrix is Ry * Rx, where R20 = -sin(y) and R00 = cos(y).
        y = std::atan2(-R(2, 0), R(0, 0));
    }
    return {wrap360(x * Mathf::Rad2Deg), wrap360(y * Mathf::Rad2Deg), wrap360(z * Mathf::Rad2Deg)};
}

Quaternion LookRotation(const Vector3& forwardIn, const Vector3& upIn) {
    Vector3 f = Vec3::Normalize(forwardIn);
    if (f == Vec3::zero) return identity;
    Vector3 r = Vec3::Cross(upIn, f);
    if (Vec3::SqrMagnitude(r) < 1e-10f) {
        // Up is parallel to forward: the rotation that takes +Z onto forward.
        return FromToRotation(Vec3::forward, f);
    }
    r = Vec3::Normalize(r);
    // f and r are perpendicular unit vectors, so u is already unit length.
    Vector3 u = Vec3::Cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

Quaternion FromToRotation(const Vector3& from, const Vector3& to) {
    Vector3 a = Vec3::Normalize(from), b = Vec3::Normalize(to);
    if (a == Vec3::zero || b == Vec3::zero) return identity;
    float d = glm::dot(a, b);
    if (d >= 1.0f - 1e-7f) return identity;
    if (d <= -1.0f + 1e-7f) {
        // Opposite: half a turn about any axis perpendicular to from.
        Vector3 axis = Vec3::Cross(Vec3::right, a);
        // from lies along X, so its cross product with right vanishes; up cannot be parallel to it
        // as well.
        if (Vec3::SqrMagnitude(axis) < 1e-8f) axis = Vec3::Cross(Vec3::up, a);
        return glm::angleAxis(Mathf::PI, Vec3::Normalize(axis));
    }
    Vector3 c = Vec3::Cross(a, b);
    // s is twice the cosine of half the angle, which gives the quaternion without trigonometry.
    // For 90 degrees, d = 0, s = 1.414 and w = 0.707. Near 180 degrees s goes to 0, hence the
    // separate case above.
    float s = std::sqrt((1.0f + d) * 2.0f);
    return glm::normalize(Quaternion(s * 0.5f, c.x / s, c.y / s, c.z / s));
}

Quaternion Inverse(const Quaternion& q) {
    return glm::inverse(q);
}
float Dot(const Quaternion& a, const Quaternion& b) {
    return glm::dot(a, b);
}
float Angle(const Quaternion& a, const Quaternion& b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped.
    float d = std::min(std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    // Rotations closer than about 0.16 degrees count as equal, which makes RotateTowards snap to
    // its goal.
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
    t = Mathf::Clamp01(t);
    // Negating b keeps the rotation but picks the shorter of the two arcs.
    Quaternion bb = glm::dot(a, b) < 0 ? -b : b;
    return glm::normalize(glm::slerp(a, bb, t));
}
Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t) {
    t = Mathf::Clamp01(t);
    Quaternion bb = glm::dot(a, b) < 0 ? -b : b;
    Quaternion r(a.w + (bb.w - a.w) * t, a.x + (bb.x - a.x) * t, a.y + (bb.y - a.y) * t,
                 a.z + (bb.z - a.z) * t);
    return glm::normalize(r);
}
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // The step becomes a fraction of the whole angle: 30 of 90 degrees gives t = 1/3. The zero
    // check above protects this division.
    return Slerp(from, to, std::min(1.0f, maxDegreesDelta / angle));
}
Quaternion Normalize(const Quaternion& q) {
    return glm::normalize(q);
}
}  // namespace Quat

namespace Colors {
Color Lerp(const Color& a, const Color& b, float t) {
    // Alpha is blended the same way as r, g and b.
    return a + (b - a) * Mathf::Clamp01(t);
}
}  // namespace Colors

}  // namespace sk
