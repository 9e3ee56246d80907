// Camera: the view a world is drawn from. Its object's transform places it (looking along its forward
// axis); field of view, near and far planes are its own; the aspect follows the world's Display.
// Screen points are pixels from the bottom-left corner, as Input::mousePosition gives them.
#pragma once

#include <array>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

struct Bounds;
class World;

struct Ray {
    Vector3 origin{0, 0, 0};
    Vector3 direction{0, 0, 1};  // unit length
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
    SK_COMPONENT(Camera)

public:
    // Template data: "fieldOfView" (vertical, degrees), "nearClipPlane", "farClipPlane".
    void Deserialize(Fields& f) override;

    float fieldOfView = 60;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;

    // The camera the world is seen through: the enabled camera of an active object tagged
    // "MainCamera", else any enabled camera of an active object; null when there is none. Cameras
    // inside another player's copy (a root tagged "Remote") never count.
    static Camera* main(const World& world);

    // Width over height of the world's screen.
    float aspect() const;
    Vector2 pixelSize() const;
    // World to eye space (eye space looks down -Z, as OpenGL's does).
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix() const;
    Matrix4x4 viewProjection() const { return projectionMatrix() * worldToCameraMatrix(); }

    // Pixels from the bottom-left corner; z is the distance in front of the camera (negative behind).
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    // The ray from the camera through a screen point (pixels from the bottom-left corner).
    Ray ScreenPointToRay(const Vector2& screen) const;
    // Whether any part of a world-space box may be in view (false only when it is surely outside).
    bool InView(const Bounds& bounds) const;
};

// The six planes of a view-projection matrix (a x + b y + c z + d >= 0 inside).
std::array<Vector4, 6> frustumPlanes(const Matrix4x4& viewProjection);
bool boxInFrustum(const std::array<Vector4, 6>& planes, const Vector3& center, const Vector3& extents);

}  // namespace sk
