// SceneView: what a camera sees of a world, as plain data: every drawn shape with its placement and
// colour, grouped by mesh, and the lights. It reads the world and never changes it, so the window
// client draws it and tests check it without a window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace sk {

class Camera;
class GameObject;
class World;

// Unit meshes: a cube of side 1, a sphere of diameter 1, a cylinder of diameter 1 and height 1
// (along y), a 1 x 1 square in the x-z plane facing up. A capsule is a cylinder and two spheres.
enum class Mesh { Cube, Sphere, Cylinder, Plane };
inline constexpr int kMeshCount = 4;
// The near and far planes of what the camera holds.
inline constexpr float kHeldNearPlane = 0.01f;
inline constexpr float kHeldFarPlane = 20.0f;

struct ShapeInstance {
    Matrix4x4 model{1};
    Color color{1, 1, 1, 1};
};

struct SceneLights {
    Vector3 sunDirection = Vec3::Normalize(Vector3(-0.4f, -1.0f, 0.3f));  // the way the light travels
    Color sunColor{1, 1, 1, 1};
    float ambient = 0.35f;
    struct Spot {
        Vector3 position{0, 0, 0};
        Vector3 direction{0, 0, 1};
        Color color{1, 1, 1, 1};
        float range = 20;
        float cosHalfAngle = 0.9f;
    };
    std::optional<Spot> spot;  // the nearest spot or point light to the camera
    // The cone of a point light: below every cosine, so the cone's edge never dims it.
    static constexpr float kAllRound = -2;
};

struct SceneFrame {
    Matrix4x4 view{1}, projection{1};
    Vector3 eye{0, 0, 0};
    float farPlane = 1000;
    // Per mesh: opaque instances, then see-through ones (drawn after, blended).
    std::vector<ShapeInstance> opaque[kMeshCount];
    std::vector<ShapeInstance> blended[kMeshCount];
    // What is held in front of the camera (the objects below it: the first-person weapons), drawn
    // after the rest in a depth range of their own, with their own near plane, so they never go into a
    // wall the camera stands against.
    std::vector<ShapeInstance> heldOpaque[kMeshCount];
    std::vector<ShapeInstance> heldBlended[kMeshCount];
    Matrix4x4 heldProjection{1};
    SceneLights lights;
    int culled = 0;  // shapes left out because they lie outside the view

    size_t shapeCount() const;
};

class SceneView {
public:
    // The colour of a team-coloured renderer's object, when its team is known.
    using TeamColor = std::function<std::optional<Color>(const GameObject&)>;
    void setTeamColor(TeamColor fn) { teamColor_ = std::move(fn); }
    // The colour a named texture gives the material it is on (the meshes carry no texture
    // coordinates, so a texture tints its renderer by its mean colour); none for an unknown name.
    using TextureColor = std::function<std::optional<Color>(const std::string& texture)>;
    void setTextureColor(TextureColor fn) { textureColor_ = std::move(fn); }

    // What `camera` sees of its world: shapes outside its view are left out, and so is the body of the
    // local player whose eyes the camera is (a root tagged "Player"), all but what the camera holds.
    void collect(const World& world, const Camera& camera, SceneFrame& out) const;

private:
    TeamColor teamColor_;
    TextureColor textureColor_;
};

}  // namespace sk
