// SceneRenderer: unit meshes built once, instance data streamed every frame.
#include "platform/render/SceneRenderer.h"

#include <cmath>
#include <vector>

#include "platform/render/GlApi.h"

namespace sk {

namespace {

// The sun is the same over a flat face, so it is lit per vertex; the fog's distance and the
// flashlight's cone are taken per pixel (a floor is two triangles: its corners say nothing of its middle).
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 iModel;
layout(location = 6) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uAmbient;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec3 vLit;
void main() {
    vec4 w = iModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    // The models are rotation times scale, so the inverse transpose is the model over the squared scale.
    mat3 m = mat3(iModel);
    vec3 s2 = max(vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2])), vec3(1e-8));
    vec3 n = normalize(m * (aNormal / s2));
    vNormal = n;
    vColor = iColor;
    vLit = iColor.rgb * (vec3(uAmbient) + uSunColor * (1.0 - uAmbient) * max(dot(n, -uSunDir), 0.0));
    gl_Position = uViewProj * w;
}
)";

// Fog blends towards uFogColor with distance. A density of 0 makes the exponential 1, which leaves
// the lit colour unchanged; alpha takes no part in the fog.
const char* kFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec3 vLit;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform float uFogDensity;
out vec4 fragColor;
void main() {
    fragColor = vec4(mix(uFogColor, vLit, exp(-uFogDensity * distance(vWorld, uEye))), vColor.a);
}
)";

// The same with the flashlight's spot light added per pixel.
const char* kFragmentSpot = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec3 vLit;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform vec3 uSpotPos;
uniform vec3 uSpotDir;
uniform vec3 uSpotColor;
uniform float uSpotRange;
uniform float uSpotCos;
out vec4 fragColor;
void main() {
    vec3 toLight = uSpotPos - vWorld;
    float d = length(toLight);
    vec3 l = toLight / max(d, 1e-4);
    float cone = smoothstep(uSpotCos, mix(uSpotCos, 1.0, 0.2), dot(-l, uSpotDir));
    float fade = clamp(1.0 - d / uSpotRange, 0.0, 1.0);
    vec3 c = vLit + vColor.rgb * uSpotColor * cone * fade * max(dot(normalize(vNormal), l), 0.0);
    fragColor = vec4(mix(uFogColor, c, exp(-uFogDensity * distance(vWorld, uEye))), vColor.a);
}
)";

// Six tightly packed floats. build() describes this layout to GL as attributes 0 and 1, with the
// normal at byte 12, so a change here needs one there.
struct Vertex {
    float p[3];
    float n[3];
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<unsigned> indices;
    // The three vertices must already have been added, because their positions and the first one's
    // normal decide the winding.
    void tri(unsigned a, unsigned b, unsigned c) {
        // Every triangle faces the way its normals point, whatever order it was listed in.
        const auto& A = vertices[a].p;
        const auto& B = vertices[b].p;
        const auto& C = vertices[c].p;
        const float u[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
        const float v[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
        const float x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const auto& N = vertices[a].n;
        // The cross product of the two edges is compared with the normal. For (0,0,0), (1,0,0),
        // (0,0,1) with normal (0,1,0) it is (0,-1,0), so the last two indices are swapped.
        if (x[0] * N[0] + x[1] * N[1] + x[2] * N[2] < 0) std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }
    unsigned add(float x, float y, float z, float nx, float ny, float nz) {
        vertices.push_back({{x, y, z}, {nx, ny, nz}});
        return static_cast<unsigned>(vertices.size() - 1);
    }
};

// Builds 24 vertices, four a face, because a corner shared by three faces needs three different
// normals for flat shading.
MeshData cube() {
    MeshData m;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            float n[3] = {0, 0, 0};
            n[axis] = side;
            // The face's other two axes follow in cyclic order: for axis 1 they are 2 and 0. The
            // corners then go round the face's edge, so the two triangles below share the diagonal
            // from corner 0 to corner 2.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            unsigned first = 0;
            for (int k = 0; k < 4; ++k) {
                float p[3];
                p[axis] = 0.5f * side;
                p[u] = (k == 1 || k == 2) ? 0.5f : -0.5f;
                p[v] = (k >= 2) ? 0.5f : -0.5f;
                const unsigned i = m.add(p[0], p[1], p[2], n[0], n[1], n[2]);
                if (k == 0) first = i;
            }
            m.tri(first, first + 1, first + 2);
            m.tri(first, first + 2, first + 3);
        }
    return m;
}

// Lays out stacks + 1 rings of slices + 1 vertices at radius 0.5; the unit direction serves as the
// normal. The last vertex of a ring repeats the first one's position, so the index loop needs no
// wrap-around.
MeshData sphere(int slices, int stacks) {
    MeshData m;
    for (int i = 0; i <= stacks; ++i) {
        const float phi = 3.14159265f * static_cast<float>(i) / static_cast<float>(stacks);
        for (int j = 0; j <= slices; ++j) {
            const float theta = 2 * 3.14159265f * static_cast<float>(j) / static_cast<float>(slices);
            const float x = std::sin(phi) * std::cos(theta), y = std::cos(phi),
                        z = std::sin(phi) * std::sin(theta);
            m.add(0.5f * x, 0.5f * y, 0.5f * z, x, y, z);
        }
    }
    const unsigned row = static_cast<unsigned>(slices + 1);
    for (unsigned i = 0; i < static_cast<unsigned>(stacks); ++i)
        for (unsigned j = 0; j < static_cast<unsigned>(slices); ++j) {
            const unsigned a = i * row + j, b = a + row;
            // At each pole a whole ring falls on one point, so one triangle of each quad there has
            // no area and is left out. For 20 slices and 14 stacks that leaves 20 * (14 * 2 - 2) =
            // 520 triangles.
            if (i != 0) m.tri(a, b, a + 1);
            if (i + 1 != static_cast<unsigned>(stacks)) m.tri(a + 1, b, b + 1);
        }
    return m;
}

// The wall and the two caps have vertices of their own: wall normals point outwards and cap
// normals along y, which keeps the rim a hard edge.
MeshData cylinder(int slices) {
    MeshData m;
    for (int j = 0; j <= slices; ++j) {
        const float t = 2 * 3.14159265f * static_cast<float>(j) / static_cast<float>(slices);
        const float x = std::cos(t), z = std::sin(t);
        m.add(0.5f * x, -0.5f, 0.5f * z, x, 0, z);
        m.add(0.5f * x, 0.5f, 0.5f * z, x, 0, z);
    }
    for (unsigned j = 0; j < static_cast<unsigned>(slices); ++j) {
        // Wall vertices come in pairs, bottom then top, so slice j starts at index 2j and its
        // neighbour at 2j + 2.
        const unsigned a = 2 * j;
        m.tri(a, a + 1, a + 2);
        m.tri(a + 1, a + 3, a + 2);
    }
    for (float y : {-0.5f, 0.5f}) {
        const float ny = y < 0 ? -1.0f : 1.0f;
        // The rim vertices are added straight after the centre, so rim vertex j has the index
        // centre + 1 + j used by the fan below.
        const unsigned centre = m.add(0, y, 0, 0, ny, 0);
        for (int j = 0; j <= slices; ++j) {
            const float t = 2 * 3.14159265f * static_cast<float>(j) / static_cast<float>(slices);
            m.add(0.5f * std::cos(t), y, 0.5f * std::sin(t), 0, ny, 0);
        }
        for (unsigned j = 0; j < static_cast<unsigned>(slices); ++j)
            m.tri(centre, centre + 1 + j, centre + 2 + j);
    }
    return m;
}

// A unit square at y = 0 whose normals point up. With the back-face culling set in draw() it is
// not visible from below.
MeshData plane() {
    MeshData m;
    m.add(-0.5f, 0, -0.5f, 0, 1, 0);
    m.add(0.5f, 0, -0.5f, 0, 1, 0);
    m.add(0.5f, 0, 0.5f, 0, 1, 0);
    m.add(-0.5f, 0, 0.5f, 0, 1, 0);
    m.tri(0, 1, 2);
    m.tri(0, 2, 3);
    return m;
}

// Returns 0 on failure, with the shader deleted and the driver's log in `error`.
unsigned compile(const gl::Api& gl, GLenum kind, const char* source, std::string& error) {
    const unsigned s = gl.CreateShader(kind);
    gl.ShaderSource(s, 1, &source, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

// Returns a linked program that the caller must delete, or 0 with the reason in `error`. Each
// failure path deletes the GL objects made up to that point.
unsigned buildProgram(const gl::Api& gl, const char* vertex, const char* fragment, std::string& error) {
    const unsigned vs = compile(gl, GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    const unsigned fs = compile(gl, GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        gl.DeleteShader(vs);
        return 0;
    }
    const unsigned p = gl.CreateProgram();
    gl.AttachShader(p, vs);
    gl.AttachShader(p, fs);
    gl.LinkProgram(p);
    // GL only marks an attached shader for deletion and frees it with the program, so this also
    // covers the path where linking fails.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl.GetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shader link: ") + log;
        gl.DeleteProgram(p);
        return 0;
    }
    return p;
}

// Builds program 0 without the spot light and program 1 with it. The GL context must be current
// here, in draw() and in the destructor.
SceneRenderer::SceneRenderer(const gl::Api& gl) : gl_(gl) {
    for (int spot = 0; spot < 2; ++spot) {
        Program& p = programs_[spot];
        p.id = buildProgram(gl_, kVertex, spot ? kFragmentSpot : kFragment, error_);
        // A failure leaves its message in error_ and ends construction before any mesh is built.
        if (!p.id) return;
        auto u = [&](const char* name) { return gl_.GetUniformLocation(p.id, name); };
        p.viewProj = u("uViewProj");
        p.sunDir = u("uSunDir");
        p.sunColor = u("uSunColor");
        p.ambient = u("uAmbient");
        p.eye = u("uEye");
        p.fogColor = u("uFogColor");
        p.fogDensity = u("uFogDensity");
        // The plain program has no spot uniforms, so these lookups give it -1; draw() sets them
        // only when the spot program is in use.
        p.spotPos = u("uSpotPos");
        p.spotDir = u("uSpotDir");
        p.spotColor = u("uSpotColor");
        p.spotRange = u("uSpotRange");
        p.spotCos = u("uSpotCos");
    }
    for (int i = 0; i < kMeshCount; ++i)
        build(static_cast<Mesh>(i));
}

SceneRenderer::~SceneRenderer() {
    for (auto& m : meshes_) {
        if (m.vao) gl_.DeleteVertexArrays(1, &m.vao);
        unsigned buffers[3] = {m.vertices, m.indices, m.instances};
        // GL ignores the name 0 in this call, so buffers that were never made need no check.
        gl_.DeleteBuffers(3, buffers);
    }
    for (const Program& p : programs_)
        if (p.id) gl_.DeleteProgram(p.id);
}

// Records all of a mesh's vertex state in its vertex array, so drawInstances has only to bind that
// and refill the instance buffer.
void SceneRenderer::build(Mesh mesh) {
    MeshData data = mesh == Mesh::Cube       ? cube()
                    : mesh == Mesh::Sphere   ? sphere(20, 14)
                    : mesh == Mesh::Cylinder ? cylinder(20)
                                             : plane();
    MeshBuffers& m = meshes_[static_cast<int>(mesh)];
    gl_.GenVertexArrays(1, &m.vao);
    gl_.BindVertexArray(m.vao);
    gl_.GenBuffers(1, &m.vertices);
    gl_.BindBuffer(GL_ARRAY_BUFFER, m.vertices);
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
                   data.vertices.data(), GL_STATIC_DRAW);
    gl_.EnableVertexAttribArray(0);
    gl_.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    gl_.EnableVertexAttribArray(1);
    gl_.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                            reinterpret_cast<void*>(3 * sizeof(float)));
    gl_.GenBuffers(1, &m.indices);
    // The index buffer's binding belongs to the bound vertex array, so it must be made while m.vao
    // is bound and not be undone before that is unbound.
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices);
    gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(unsigned)),
                   data.indices.data(), GL_STATIC_DRAW);
    m.indexCount = static_cast<int>(data.indices.size());
    gl_.GenBuffers(1, &m.instances);
    // VertexAttribPointer ties an attribute to the buffer bound at that moment. Binding the
    // instance buffer here leaves attributes 0 and 1 on the vertex buffer.
    gl_.BindBuffer(GL_ARRAY_BUFFER, m.instances);
    for (unsigned i = 0; i < 5; ++i) {
        // Four columns of the model matrix, then the colour.
        gl_.EnableVertexAttribArray(2 + i);
        gl_.VertexAttribPointer(2 + i, 4, GL_FLOAT, GL_FALSE, sizeof(ShapeInstance),
                                reinterpret_cast<void*>(i * 4 * sizeof(float)));
        // A divisor of 1 advances the attribute once per instance instead of once per vertex, so a
        // whole mesh shares one matrix and colour.
        gl_.VertexAttribDivisor(2 + i, 1);
    }
    gl_.BindVertexArray(0);
}

// Uploads the list and draws it in one call. The buffer keeps its name when it grows, so the
// attribute pointers recorded in build() stay valid.
void SceneRenderer::drawInstances(MeshBuffers& m, const std::vector<ShapeInstance>& list) {
    if (list.empty()) return;
    static_assert(sizeof(ShapeInstance) == 20 * sizeof(float), "instance layout: mat4 then vec4");
    gl_.BindVertexArray(m.vao);
    gl_.BindBuffer(GL_ARRAY_BUFFER, m.instances);
    const auto bytes = static_cast<GLsizeiptr>(list.size() * sizeof(ShapeInstance));
    // Growth reserves twice what is needed: 100 instances with room for 64 allocate 200, and later
    // lists of up to 200 reuse that storage. The null data pointer only allocates; the upload
    // below fills it.
    if (list.size() > m.instanceCapacity) {
        m.instanceCapacity = list.size() * 2;
        gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.instanceCapacity * sizeof(ShapeInstance)),
                       nullptr, GL_STREAM_DRAW);
    }
    gl_.BufferSubData(GL_ARRAY_BUFFER, 0, bytes, list.data());
    gl_.DrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(list.size()));
}

// Levels up to 1 have neither fog nor spot light, level 2 keeps the style's default fog, and
// levels from 3 up have both.
SceneStyle sceneStyleForQuality(int level) {
    SceneStyle style;
    if (level <= 1) style.fogDensity = 0;
    style.spotLight = level >= 3;
    return style;
}

// Draws in three stages that depend on their order: opaque shapes, blended shapes, then what the
// camera holds, each stage going through the meshes in turn.
void SceneRenderer::draw(const SceneFrame& frame, const SceneStyle& style, int width, int height) {
    gl_.Viewport(0, 0, width, height);
    gl_.ClearColor(style.sky.r, style.sky.g, style.sky.b, 1);
    // Clearing depth obeys the depth mask, which is set only further down, so each blended pass
    // must turn the mask on again for the next frame's clear to work. The clear comes before the
    // program check, so the sky is drawn even without a program.
    gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const SceneLights& l = frame.lights;
    // The spot program is used only when the quality style allows it and the frame has such a
    // light; otherwise the cheaper one runs.
    const bool spot = style.spotLight && l.spot.has_value();
    const Program& p = programs_[spot ? 1 : 0];
    if (!p.id) return;
    gl_.Enable(GL_DEPTH_TEST);
    gl_.DepthFunc(GL_LESS);
    gl_.DepthMask(GL_TRUE);
    gl_.Disable(GL_BLEND);
    // The view flips z, so faces that point at the camera wind clockwise on the screen.
    gl_.Enable(GL_CULL_FACE);
    gl_.CullFace(GL_BACK);
    gl_.FrontFace(GL_CW);
    gl_.UseProgram(p.id);
    // The view is applied first and the projection second, as the shader multiplies column vectors
    // from the right.
    const Matrix4x4 vp = frame.projection * frame.view;
    gl_.UniformMatrix4fv(p.viewProj, 1, GL_FALSE, &vp[0][0]);
    gl_.Uniform3fv(p.sunDir, 1, &l.sunDirection[0]);
    gl_.Uniform3fv(p.sunColor, 1, &l.sunColor[0]);
    gl_.Uniform1f(p.ambient, l.ambient);
    gl_.Uniform3fv(p.eye, 1, &frame.eye[0]);
    // The fog takes the sky's colour, so distant shapes fade into the cleared background.
    gl_.Uniform3fv(p.fogColor, 1, &style.sky[0]);
    gl_.Uniform1f(p.fogDensity, style.fogDensity);
    if (spot) {
        gl_.Uniform3fv(p.spotPos, 1, &l.spot->position[0]);
        gl_.Uniform3fv(p.spotDir, 1, &l.spot->direction[0]);
        gl_.Uniform3fv(p.spotColor, 1, &l.spot->color[0]);
        gl_.Uniform1f(p.spotRange, l.spot->range);
        gl_.Uniform1f(p.spotCos, l.spot->cosHalfAngle);
    }
    // Opaque shapes go first and fill the depth buffer, which then hides the blended shapes behind
    // them.
    for (int i = 0; i < kMeshCount; ++i)
        drawInstances(meshes_[i], frame.opaque[i]);
    gl_.Enable(GL_BLEND);
    gl_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Blended shapes are still tested against depth but do not write it, so one transparent shape
    // cannot cut out another drawn after it.
    gl_.DepthMask(GL_FALSE);
    for (int i = 0; i < kMeshCount; ++i)
        drawInstances(meshes_[i], frame.blended[i]);
    gl_.DepthMask(GL_TRUE);
    gl_.Disable(GL_BLEND);
    bool held = false;
    // Finds out whether there is anything held at all, so that frames without it skip the second
    // depth clear.
    for (int i = 0; i < kMeshCount; ++i)
        held = held || !frame.heldOpaque[i].empty() || !frame.heldBlended[i].empty();
    if (held) {
        // What the camera holds starts from an empty depth buffer: in front of everything else, and
        // still hiding its own back parts.
        gl_.Clear(GL_DEPTH_BUFFER_BIT);
        // The held shapes have their own projection but share the view. Only this uniform changes;
        // lights, eye and fog keep the values set above.
        const Matrix4x4 hp = frame.heldProjection * frame.view;
        gl_.UniformMatrix4fv(p.viewProj, 1, GL_FALSE, &hp[0][0]);
        for (int i = 0; i < kMeshCount; ++i)
            drawInstances(meshes_[i], frame.heldOpaque[i]);
        gl_.Enable(GL_BLEND);
        gl_.DepthMask(GL_FALSE);
        for (int i = 0; i < kMeshCount; ++i)
            drawInstances(meshes_[i], frame.heldBlended[i]);
        gl_.DepthMask(GL_TRUE);
        gl_.Disable(GL_BLEND);
    }
    // Unbinds the last mesh, so that an index buffer bound by later code does not replace the one
    // stored in its vertex array.
    gl_.BindVertexArray(0);
}

}  // namespace sk
