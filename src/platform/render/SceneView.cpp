// SceneView: turns the world's renderers into mesh instances the GPU draws in one call per mesh.
#include "platform/render/SceneView.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/anim/Animation.h"
#include "platform/core/GameObject.h"
#include "platform/core/Renderer.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"

namespace sk {

namespace {

// Stick figures: rod and ball sizes in world units.
constexpr float kBoneThickness = 0.07f;
constexpr float kJointSize = 0.1f;

Matrix4x4 placement(const Vector3& position, const Quaternion& rotation) {
    return glm::translate(Matrix4x4(1), position) * glm::mat4_cast(rotation);
}

// A capsule of `radius` with the centres of its end spheres `half` from its centre along local y.
void addCapsule(const Matrix4x4& at, float radius, float half, const Color& c,
                std::vector<ShapeInstance>* meshes) {
    const float d = radius * 2;
    if (half > 0)
        meshes[static_cast<int>(Mesh::Cylinder)].push_back({glm::scale(at, Vector3(d, half * 2, d)), c});
    for (float end : {-half, half})
        meshes[static_cast<int>(Mesh::Sphere)].push_back(
            {glm::scale(glm::translate(at, Vector3(0, end, 0)), Vector3(d)), c});
    if (half <= 0) meshes[static_cast<int>(Mesh::Sphere)].pop_back();  // one sphere is the whole capsule
}

// The capsule's axis turned onto local y.
Quaternion alongAxis(int direction) {
    if (direction == 0) return glm::angleAxis(glm::radians(90.0f), Vector3(0, 0, 1));
    if (direction == 2) return glm::angleAxis(glm::radians(90.0f), Vector3(1, 0, 0));
    return Quaternion(1, 0, 0, 0);
}

// Shapes of a collider in world space.
bool addCollider(const Collider& col, const Color& c, std::vector<ShapeInstance>* meshes) {
    const Collider::ShapeDesc d = col.describe();
    const Transform* t = col.transform();
    const Vector3 s = glm::abs(t->lossyScale());
    const bool upright = dynamic_cast<const CharacterController*>(&col) != nullptr;
    const Quaternion rot = upright ? Quaternion(1, 0, 0, 0) : t->rotation();
    const Matrix4x4 at = placement(col.worldCenter(), rot);
    switch (d.kind) {
        case Collider::ShapeKind::Box:
            meshes[static_cast<int>(Mesh::Cube)].push_back({glm::scale(at, d.halfExtents * 2.0f * s), c});
            return true;
        case Collider::ShapeKind::Sphere:
            meshes[static_cast<int>(Mesh::Sphere)].push_back(
                {glm::scale(at, Vector3(d.radius * 2 * std::max({s.x, s.y, s.z}))), c});
            return true;
        case Collider::ShapeKind::Capsule: {
            const int axis = std::clamp(d.direction, 0, 2);
            const float radius = d.radius * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
            const float half = std::max(0.0f, d.height * s[axis] * 0.5f - radius);
            addCapsule(at * glm::mat4_cast(alongAxis(axis)), radius, half, c, meshes);
            return true;
        }
    }
    return false;
}

// A stick figure of an animation player's bones: a rod from every bone to its parent bone and a ball
// at the end of every limb (a bone without children: hands, feet, the face). The skeleton's own root is
// where the figure stands, so it gets no rod. Balls are many triangles; only the ends get one.
void addSkeleton(const Animation& anim, const Color& c, std::vector<ShapeInstance>* meshes) {
    const std::vector<Transform*> bones = anim.bones();
    if (bones.empty()) return;
    const Transform* root = bones.front();
    for (const Transform* b : bones) {
        if (b == root) continue;
        const Vector3 end = b->position();
        if (b->childCount() == 0)
            meshes[static_cast<int>(Mesh::Sphere)].push_back(
                {glm::scale(glm::translate(Matrix4x4(1), end), Vector3(kJointSize)), c});
        const Transform* p = b->parent();
        if (!p || p == root) continue;
        const Vector3 start = p->position();
        const Vector3 along = end - start;
        const float length = Vec3::Magnitude(along);
        if (!(length > 1e-4f)) continue;
        const Matrix4x4 at = placement((start + end) * 0.5f, Quat::FromToRotation(Vec3::up, along / length));
        meshes[static_cast<int>(Mesh::Cylinder)].push_back(
            {glm::scale(at, Vector3(kBoneThickness, length, kBoneThickness)), c});
    }
}

// Shapes a renderer names itself, unit sized as the usual primitives are and scaled by the transform.
void addNamed(const Renderer& r, const Color& c, std::vector<ShapeInstance>* meshes) {
    const Transform* t = r.transform();
    const Matrix4x4 world = t->localToWorldMatrix();
    if (r.shape == "skeleton") {
        if (const Animation* anim = r.gameObject()->GetComponent<Animation>()) addSkeleton(*anim, c, meshes);
    } else if (r.shape == "box") {
        meshes[static_cast<int>(Mesh::Cube)].push_back({world, c});
    } else if (r.shape == "sphere") {
        meshes[static_cast<int>(Mesh::Sphere)].push_back({world, c});
    } else if (r.shape == "cylinder") {
        meshes[static_cast<int>(Mesh::Cylinder)].push_back({glm::scale(world, Vector3(1, 2, 1)), c});
    } else if (r.shape == "plane") {
        meshes[static_cast<int>(Mesh::Plane)].push_back({glm::scale(world, Vector3(10, 1, 10)), c});
    } else if (r.shape == "capsule") {
        // Height 2 and diameter 1, scaled: radius from the wider side, the ends kept round.
        const Vector3 s = glm::abs(t->lossyScale());
        const float radius = 0.5f * std::max(s.x, s.z);
        addCapsule(placement(t->position(), t->rotation()), radius, std::max(0.0f, s.y - radius), c, meshes);
    }
}

// World-space half extents of a unit-mesh instance.
Vector3 extentsOf(const Matrix4x4& m) {
    Vector3 e;
    for (int i = 0; i < 3; ++i)
        e[i] = 0.5f * (std::abs(m[0][i]) + std::abs(m[1][i]) + std::abs(m[2][i]));
    return e;
}

}  // namespace

size_t SceneFrame::shapeCount() const {
    size_t n = 0;
    for (int i = 0; i < kMeshCount; ++i)
        n += opaque[i].size() + blended[i].size() + heldOpaque[i].size() + heldBlended[i].size();
    return n;
}

void SceneView::collect(const World& world, const Camera& camera, SceneFrame& out) const {
    for (int i = 0; i < kMeshCount; ++i) {
        out.opaque[i].clear();
        out.blended[i].clear();
        out.heldOpaque[i].clear();
        out.heldBlended[i].clear();
    }
    out.view = camera.worldToCameraMatrix();
    out.projection = camera.projectionMatrix();
    out.heldProjection = glm::perspective(camera.fieldOfView * Mathf::Deg2Rad, camera.aspect(),
                                          std::min(kHeldNearPlane, camera.nearClipPlane), kHeldFarPlane);
    const Transform* eyes = camera.transform();
    const Transform* ownRoot = eyes;
    while (ownRoot->parent())
        ownRoot = ownRoot->parent();
    const bool firstPerson = ownRoot != eyes && ownRoot->gameObject()->tag == "Player";
    out.eye = camera.transform()->position();
    out.farPlane = camera.farClipPlane;
    out.culled = 0;
    out.lights = SceneLights{};
    const auto planes = frustumPlanes(out.projection * out.view);

    std::vector<ShapeInstance> found[kMeshCount];
    float nearestSpot = 1e30f;
    bool sunFound = false;
    for (const auto& o : world.objects()) {
        if (!o->activeInHierarchy()) continue;
        for (const Light* l : o->GetComponents<Light>()) {
            if (!l->enabled()) continue;
            const Transform* t = l->transform();
            const Color c = l->color * l->intensity;
            if (l->type == Light::Type::Directional && !sunFound) {
                sunFound = true;
                out.lights.sunDirection = Vec3::Normalize(t->forward());
                out.lights.sunColor = c;
            } else if (l->type == Light::Type::Spot || l->type == Light::Type::Point) {
                const float d = Vec3::Distance(t->position(), out.eye);
                if (d >= nearestSpot) continue;
                nearestSpot = d;
                // A point light is a spot whose cone takes in every direction.
                const float cosHalf = l->type == Light::Type::Point
                                          ? SceneLights::kAllRound
                                          : std::cos(l->spotAngle * 0.5f * Mathf::Deg2Rad);
                out.lights.spot =
                    SceneLights::Spot{t->position(), Vec3::Normalize(t->forward()), c, l->range, cosHalf};
            }
        }
        const Renderer* r = o->GetComponent<Renderer>();
        if (!r || !r->enabled()) continue;
        const bool held = o->transform()->IsChildOf(eyes);
        // One's own body is not seen from inside it.
        if (firstPerson && !held && o->transform()->IsChildOf(ownRoot)) continue;
        Color c = r->color;
        if (r->teamColor && teamColor_)
            if (auto team = teamColor_(*o)) c = Color(Vector3(*team), c.a);
        if (!r->texture.empty() && textureColor_)
            if (auto t = textureColor_(r->texture)) c = c * *t;
        if (c.a <= 0) continue;
        if (!r->shape.empty()) {
            addNamed(*r, c, found);
        } else {
            // Every enabled collider of the object, so a compound body shows whole.
            for (const Collider* col : o->GetComponents<Collider>())
                if (col->enabled()) addCollider(*col, c, found);
        }
        for (int i = 0; i < kMeshCount; ++i) {
            for (auto& s : found[i]) {
                if (held) {
                    (s.color.a < 1 ? out.heldBlended : out.heldOpaque)[i].push_back(s);
                    continue;
                }
                if (!boxInFrustum(planes, Vector3(s.model[3]), extentsOf(s.model))) {
                    ++out.culled;
                    continue;
                }
                (s.color.a < 1 ? out.blended : out.opaque)[i].push_back(s);
            }
            found[i].clear();
        }
    }
}

}  // namespace sk
