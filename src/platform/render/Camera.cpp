// Camera maths: the view and projection the renderer draws with and the tests project with.
#include "platform/render/Camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/input/Input.h"
#include "platform/physics/PhysicsTypes.h"

namespace sk {

// Builds a camera's view and projection matrices, converts between world points and screen pixels,
// and tests boxes against the view. The conversions and the box test go through
// worldToCameraMatrix and projectionMatrix, whose shape comes from the screen size, so drawing,
// picking and culling agree. Nothing is cached: each call reads the transform and the screen size
// again, so a moved camera or resized window needs no refresh.
void Camera::Deserialize(Fields& f) {
    f.get("fieldOfView", fieldOfView);
    f.get("nearClipPlane", nearClipPlane);
    f.get("farClipPlane", farClipPlane);
    // The negated comparisons also reject NaN, for which the plain opposite test would be false.
    if (!(fieldOfView > 0 && fieldOfView < 180)) f.error("fieldOfView", "must lie between 0 and 180 degrees");
    if (!(nearClipPlane > 0)) f.error("nearClipPlane", "must be above 0");
    if (!(farClipPlane > nearClipPlane)) f.error("farClipPlane", "must lie beyond the near plane");
}

Camera* Camera::main(const World& world) {
    // Fallback: the first usable camera in object order, returned when the loop finds no tagged
    // one.
    Camera* any = nullptr;
    for (const auto& o : world.objects()) {
        if (!o->activeInHierarchy()) continue;
        auto* c = o->GetComponent<Camera>();
        if (!c || !c->enabled()) continue;
        // Another player's copy is seen, never seen through.
        if (o->transform()->root()->gameObject()->tag == "Remote") continue;
        if (o->tag == "MainCamera") return c;
        if (!any) any = c;
    }
    return any;
}

Vector2 Camera::pixelSize() const {
    const Display* d = world().findSystem<Display>();
    if (!d) return {kDefaultScreenWidth, kDefaultScreenHeight};
    return {static_cast<float>(d->width()), static_cast<float>(d->height())};
}

float Camera::aspect() const {
    const Vector2 s = pixelSize();
    // A zero height, as a collapsed window may have, gives 1 instead of a division by zero.
    return s.y > 0 ? s.x / s.y : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform* t = transform();
    // Only position and rotation enter, so scaling the object does not distort the view.
    const Matrix4x4 placed = glm::translate(Matrix4x4(1), t->position()) * glm::mat4_cast(t->rotation());
    // Our forward is +Z; OpenGL's eye looks down -Z.
    return glm::scale(Matrix4x4(1), Vector3(1, 1, -1)) * glm::inverse(placed);
}

Matrix4x4 Camera::projectionMatrix() const {
    return glm::perspective(fieldOfView * Mathf::Deg2Rad, aspect(), nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    const Vector4 eye = worldToCameraMatrix() * Vector4(world, 1);
    const Vector4 clip = projectionMatrix() * eye;
    const Vector2 size = pixelSize();
    // Keeps a point in the eye's own plane from dividing by zero. Behind the camera w is negative
    // and x and y come out mirrored, so check the returned z first.
    const float w = std::abs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    return {(clip.x / w * 0.5f + 0.5f) * size.x, (clip.y / w * 0.5f + 0.5f) * size.y, -eye.z};
}

Ray Camera::ScreenPointToRay(const Vector2& screen) const {
    const Vector2 size = pixelSize();
    // Inverts the mapping of WorldToScreenPoint: pixel 600 of 800 becomes 600 / 800 * 2 - 1 = 0.5.
    const Vector2 ndc{screen.x / size.x * 2 - 1, screen.y / size.y * 2 - 1};
    const Matrix4x4 inv = glm::inverse(viewProjection());
    Vector4 nearP = inv * Vector4(ndc, -1, 1);
    Vector4 farP = inv * Vector4(ndc, 1, 1);
    // The inverse projection leaves w different from 1, so both points need the divide before they
    // are subtracted.
    const Vector3 a = Vector3(nearP) / nearP.w, b = Vector3(farP) / farP.w;
    // The ray starts at the camera, as a pick ray should, not on the near plane.
    return Ray{transform()->position(), Vec3::Normalize(b - a)};
}

bool Camera::InView(const Bounds& bounds) const {
    return boxInFrustum(frustumPlanes(viewProjection()), bounds.center, bounds.extents);
}

std::array<Vector4, 6> frustumPlanes(const Matrix4x4& m) {
    const glm::mat4 t = glm::transpose(m);  // rows of m as columns
    // A point is inside when -w <= x, y, z <= w, so each plane is the w row plus or minus another
    // row. With the identity matrix the first is (1, 0, 0, 1), meaning x + 1 >= 0.
    std::array<Vector4, 6> p{t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (auto& plane : p) {
        const float len = glm::length(Vector3(plane));
        if (len > 0) plane /= len;
    }
    return p;
}

bool boxInFrustum(const std::array<Vector4, 6>& planes, const Vector3& c, const Vector3& e) {
    for (const auto& p : planes) {
        // How far the box extends along the plane's normal. For plane (1, 0, 0, 1) and centre x =
        // -2, an extent of 0.5 gives -0.5, outside; 1.5 gives 0.5, kept.
        const float reach = std::abs(p.x) * e.x + std::abs(p.y) * e.y + std::abs(p.z) * e.z;
        if (glm::dot(Vector3(p), c) + p.w + reach < 0) return false;
    }
    return true;
}

}  // namespace sk
