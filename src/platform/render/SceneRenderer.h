// SceneRenderer: draws a SceneFrame with OpenGL: one instanced call per mesh, a directional light,
// an optional spot light, simple diffuse shading and distance fog towards the sky colour.
#pragma once

#include <string>

#include "platform/core/Math.h"
#include "platform/render/SceneView.h"

namespace sk {

namespace gl {
struct Api;
}

struct SceneStyle {
    Color sky{0.53f, 0.70f, 0.90f, 1};
    float fogDensity = 0.006f;  // per world unit; 0 for none
    bool spotLight = true;      // lower quality levels leave the flashlight out
};

// What a graphics quality level draws (the display's levels, lowest 0): "Fastest" and "Fast" without
// fog or the flashlight's light, "Simple" with fog but no flashlight, "Good" and above with both.
SceneStyle sceneStyleForQuality(int level);

class SceneRenderer {
public:
    explicit SceneRenderer(const gl::Api& gl);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // "" when the shaders built, else what went wrong.
    const std::string& error() const { return error_; }

    // Clears to the sky and draws the frame into the bound framebuffer of `width` x `height` pixels.
    void draw(const SceneFrame& frame, const SceneStyle& style, int width, int height);

private:
    struct MeshBuffers {
        unsigned vao = 0, vertices = 0, indices = 0, instances = 0;
        int indexCount = 0;
        size_t instanceCapacity = 0;
    };
    void build(Mesh mesh);
    void drawInstances(MeshBuffers& m, const std::vector<ShapeInstance>& list);

    const gl::Api& gl_;
    std::string error_;
    // Without and with the spot light.
    struct Program {
        unsigned id = 0;
        int viewProj = -1, sunDir = -1, sunColor = -1, ambient = -1, eye = -1, fogColor = -1, fogDensity = -1,
            spotPos = -1, spotDir = -1, spotColor = -1, spotRange = -1, spotCos = -1;
    };
    Program programs_[2];
    MeshBuffers meshes_[kMeshCount];
};

// Compiles and links a vertex and a fragment shader; 0 and a message in `error` on failure.
unsigned buildProgram(const gl::Api& gl, const char* vertex, const char* fragment, std::string& error);

}  // namespace sk
