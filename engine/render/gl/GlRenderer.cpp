/*
 * Draws a frame in a fixed order: shadow depth, sky or background colour, opaque meshes,
 * see-through meshes, particles, and then the interface canvas on top. Init needs a current
 * context and must succeed before the drawing methods run, since they use the programs, meshes and
 * buffers it stores in Impl. RenderScene resets the statistics and DrawCanvas adds to them, so the
 * scene comes first. Procedural textures are made at first use and cached until the destructor
 * releases them. ReadPixels returns what has been drawn to the default framebuffer.
 */
#include "engine/render/gl/GlRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <epoxy/gl.h>

#include "engine/core/Log.h"
#include "engine/render/Environment.h"
#include "engine/render/Mesh.h"
#include "engine/render/Textures.h"
#include "engine/render/gl/GlProgram.h"

namespace engine {

namespace {

// The normal has its own matrix because uModel would tilt it under a non-uniform scale. It leaves
// here unnormalised; the fragment shader normalises it after interpolation.
const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vLightPos;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vUv = aUv;
    vLightPos = uLightViewProj * w;
    gl_Position = uViewProj * w;
}
)";

// Light is a sky-to-ground ambient blend plus the sun scaled by the shadow factor, then up to four
// point lights; emission pulls the result back towards the unlit base colour, and fog covers at
// most 85% of it. ShadowFactor averages nine depth comparisons and treats points outside the map
// as lit. Its bias grows as the surface turns from the sun: 0.0012 face on, 0.002 at a cosine of
// 0.5. A point light at half its range has att 0.5 and so contributes a quarter.
const char* kMeshFs = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vLightPos;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform int uUseTex;
uniform float uTile;
uniform float uEmission;
uniform sampler2DShadow uShadow;
uniform int uShadowOn;
uniform float uShadowStrength;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform float uAmbient;
uniform vec3 uSkyColor;
uniform vec3 uGroundColor;
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform vec2 uFog;
uniform int uPointCount;
uniform vec3 uPointPos[4];
uniform vec3 uPointColor[4];
uniform float uPointRange[4];
out vec4 fragColor;

float ShadowFactor(vec3 n) {
    vec3 p = vLightPos.xyz / vLightPos.w * 0.5 + 0.5;
    if (p.z > 1.0 || p.x < 0.0 || p.y < 0.0 || p.x > 1.0 || p.y > 1.0) return 1.0;
    float bias = max(0.004 * (1.0 - dot(n, -uLightDir)), 0.0012);
    vec2 texel = 1.0 / vec2(textureSize(uShadow, 0));
    float s = 0.0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            s += texture(uShadow, vec3(p.xy + vec2(x, y) * texel, p.z - bias));
    return s / 9.0;
}

void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec4 base = uColor;
    if (uUseTex == 1) {
        vec2 uv = vUv;
        if (uTile > 0.0) {
            // World-space repeats on the plane the surface mostly faces.
            vec3 a = abs(vNormal);
            uv = (a.y >= max(a.x, a.z) ? vWorld.xz : (a.x >= a.z ? vWorld.zy : vWorld.xy)) / uTile;
        }
        base *= texture(uTex, uv);
    }
    float ndl = max(dot(n, -uLightDir), 0.0);
    float sh = 1.0;
    if (uShadowOn == 1 && ndl > 0.0) sh = mix(1.0, ShadowFactor(n), uShadowStrength);
    vec3 hemi = mix(uGroundColor, uSkyColor, n.y * 0.5 + 0.5);
    vec3 lit = base.rgb * (hemi * uAmbient + uLightColor * ndl * sh);
    vec3 v = normalize(uCamPos - vWorld);
    vec3 h = normalize(v - uLightDir);
    lit += uLightColor * pow(max(dot(n, h), 0.0), 32.0) * 0.12 * sh * step(0.0, ndl);
    for (int i = 0; i < uPointCount; ++i) {
        vec3 l = uPointPos[i] - vWorld;
        float dl = max(length(l), 1e-4);
        float att = clamp(1.0 - dl / uPointRange[i], 0.0, 1.0);
        lit += base.rgb * uPointColor[i] * (max(dot(n, l / dl), 0.0) * 0.8 + 0.2) * att * att;
    }
    float d = length(vWorld - uCamPos);
    float f = uFog.y > uFog.x ? clamp((d - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0) : 0.0;
    lit = mix(lit, base.rgb, clamp(uEmission, 0.0, 1.0));
    fragColor = vec4(mix(lit, uFogColor, f * 0.85), base.a);
}
)";

// Reads only attribute 0, the position, so the vertex arrays built for the mesh program serve the
// shadow pass unchanged.
const char* kDepthVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uMvp;
void main() { gl_Position = uMvp * vec4(aPos, 1.0); }
)";
// The body is empty because the shadow framebuffer has no colour attachment; the depth is written
// without any shader output.
const char* kDepthFs = R"(#version 330 core
void main() {}
)";

// Vertex ids 0, 1 and 2 give the corners (-1,-1), (3,-1) and (-1,3), a single triangle that covers
// the whole screen without a vertex buffer.
const char* kSkyVs = R"(#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 0.9999, 1.0);
}
)";
// Each pixel is unprojected on the far plane to get a world direction, and the colour depends on
// that alone. Below the horizon the ground colour is reached at dir.y = -0.2. The sun's angular
// radius grows about linearly with uSunSize, since 1 - cos is roughly half the angle squared: size
// 1 gives about 0.9 degrees. With uStars at 1, about 0.6% of the direction cells hold a star.
const char* kSkyFs = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uSunSize;
uniform float uStars;
out vec4 fragColor;
float Hash3(vec3 p) { return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453); }
void main() {
    vec4 w = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(w.xyz / w.w - uCamPos);
    vec3 c = dir.y > 0.0 ? mix(uHorizon, uTop, pow(dir.y, 0.55)) : mix(uHorizon, uGround, min(-dir.y * 5.0, 1.0));
    float sun = max(dot(dir, -uSunDir), 0.0);
    if (uSunSize > 0.0) {
        // A disc whose edge widens with the size, and a glow around it.
        float edge = 1.0 - 0.00012 * uSunSize * uSunSize;
        c += uSunColor * (smoothstep(edge - 0.00008, edge, sun) * 1.5 + pow(sun, 12.0) * 0.15);
    }
    if (uStars > 0.0 && dir.y > 0.05) {
        // Stars on a fixed grid of directions, so they stay put while the view turns.
        vec3 cell = floor(dir * 420.0);
        float s = Hash3(cell);
        float lit = step(1.0 - 0.006 * uStars, s) * smoothstep(0.05, 0.3, dir.y);
        c += vec3(lit * (0.5 + 0.5 * Hash3(cell + 7.0)));
    }
    fragColor = vec4(c, 1.0);
}
)";

// Positions arrive in world space, as RenderScene builds the quads on the CPU, so there is no
// model matrix.
const char* kParticleVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() { vUv = aUv; vColor = aColor; gl_Position = uViewProj * vec4(aPos, 1.0); }
)";
// Makes a soft disc from a square quad: full alpha up to 0.35 of the radius, fading to zero at the
// rim, so the corners are discarded.
const char* kParticleFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
    float d = length(vUv * 2.0 - 1.0);
    float a = vColor.a * (1.0 - smoothstep(0.35, 1.0, d));
    if (a <= 0.003) discard;
    fragColor = vec4(vColor.rgb, a);
}
)";

// Maps pixels with y down to clip space with y up: on an 800 by 600 screen (400,150) becomes (0,
// 0.5). The mode is sent as a float, rounded here, and passed flat because integers can't be
// interpolated.
const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aMode;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
flat out int vMode;
void main() {
    vUv = aUv;
    vColor = aColor;
    vMode = int(aMode + 0.5);
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";
// Font coverage is read from red because the atlas is a one-channel texture. Solid shapes ignore
// the texture, which lets them share a batch with text.
const char* kUiFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
flat in int vMode;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    if (vMode == 1) fragColor = vec4(vColor.rgb, vColor.a * texture(uTex, vUv).r);
    else if (vMode == 2) fragColor = vColor * texture(uTex, vUv);
    else fragColor = vColor;
}
)";

Vec3 Rgb(Color c) { return {c.r, c.g, c.b}; }

// Bare GL names without a destructor, so copying one into the mesh map is harmless; GlRenderer's
// destructor deletes them.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
};

// The attribute pointers set in Init follow this layout through offsetof, but their component
// counts and types must be changed by hand along with the fields.
struct ParticleVertex {
    Vec3 pos;
    Vec2 uv;
    Vec4 color;
};

}  // namespace

// Holds the GL objects by name, with 0 meaning not created. A non-zero meshProgram also serves as
// the sign that Init has run, for the destructor and for SetShadowMapSize.
struct GlRenderer::Impl {
    GLuint meshProgram = 0, depthProgram = 0, skyProgram = 0, particleProgram = 0, uiProgram = 0;
    std::map<PrimitiveType, GpuMesh> meshes;
    // A core profile refuses to draw with no vertex array bound, even for the sky, which has no
    // attributes.
    GLuint emptyVao = 0;
    GLuint particleVao = 0, particleVbo = 0;
    GLuint uiVao = 0, uiVbo = 0;
    GLuint fontTexture = 0;
    GLuint whiteTexture = 0;
    std::map<std::string, GLuint> textures;  // a missing name maps to whiteTexture, so it warns once
    // Both are zero when shadows are off or the target could not be made; RenderScene tests
    // shadowFbo to decide on the pass.
    GLuint shadowFbo = 0, shadowTexture = 0;
    int shadowSize = 2048;
    // Kept between frames so that clearing it retains the capacity already allocated.
    std::vector<ParticleVertex> particleVerts;

    // Uniform locations of the mesh program.
    struct {
        // Init fills this struct by position, so the order here must match its list of uniform
        // names exactly.
        GLint model, normalMat, viewProj, lightViewProj, color, tex, useTex, shadow, shadowOn, shadowStrength,
            lightDir, lightColor, ambient, sky, ground, camPos, fogColor, fog, tile, emission;
    } mu{};

    // Returns the cached texture for a name, making it on the first request. Creation binds the
    // new texture to the active unit, so callers select unit 0 beforehand; otherwise the shadow
    // map on unit 1 could be replaced in the middle of the mesh pass.
    GLuint Texture(const std::string& name) {
        if (name.empty()) return whiteTexture;
        if (auto it = textures.find(name); it != textures.end()) return it->second;
        auto img = MakeProceduralTexture(name);
        if (!img) {
            Log::Warning("render: no texture named \"" + name + "\"; drawing plain colour");
            textures[name] = whiteTexture;
            return whiteTexture;
        }
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img->width, img->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     img->rgba.data());
        // The minifying filter set below reads mip levels; without them the texture would be
        // incomplete.
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // World-space tiling produces coordinates far outside 0 to 1, which depend on this
        // wrapping.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        textures[name] = t;
        return t;
    }

    // Rebuilds the depth-only target at shadowSize and can be called repeatedly, as it first frees
    // the previous one. A size of zero, or an incomplete framebuffer, leaves both names at 0.
    void MakeShadowTarget() {
        if (shadowFbo) {
            glDeleteFramebuffers(1, &shadowFbo);
            glDeleteTextures(1, &shadowTexture);
            shadowFbo = shadowTexture = 0;
        }
        if (shadowSize <= 0) return;
        glGenTextures(1, &shadowTexture);
        glBindTexture(GL_TEXTURE_2D, shadowTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize, shadowSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Needed by sampler2DShadow: a lookup then returns the outcome of comparing the given
        // depth with the stored one, 1 when it is nearer or equal, which means lit.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
        // With no colour attachment, OpenGL 3.3 reports the framebuffer as incomplete unless both
        // colour buffers are set to none.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Log::Warning("render: shadow framebuffer incomplete; shadows off");
            glDeleteFramebuffers(1, &shadowFbo);
            glDeleteTextures(1, &shadowTexture);
            shadowFbo = shadowTexture = 0;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}

// The context used for Init must still be current here, since the names are released through it.
GlRenderer::~GlRenderer() {
    Impl& m = *impl_;
    if (!m.meshProgram) return;  // never initialised: no context to release into
    for (auto& [k, mesh] : m.meshes) {
        glDeleteVertexArrays(1, &mesh.vao);
        glDeleteBuffers(1, &mesh.vbo);
        glDeleteBuffers(1, &mesh.ebo);
    }
    // Unknown names share whiteTexture in this map, so it is skipped here and deleted once below.
    for (auto& [name, t] : m.textures)
        if (t != m.whiteTexture) glDeleteTextures(1, &t);
    // OpenGL ignores zero names in these delete calls, so a font or shadow map that was never made
    // needs no test.
    GLuint textures[] = {m.fontTexture, m.whiteTexture, m.shadowTexture};
    glDeleteTextures(3, textures);
    if (m.shadowFbo) glDeleteFramebuffers(1, &m.shadowFbo);
    GLuint vaos[] = {m.emptyVao, m.particleVao, m.uiVao};
    glDeleteVertexArrays(3, vaos);
    GLuint buffers[] = {m.particleVbo, m.uiVbo};
    glDeleteBuffers(2, buffers);
    for (GLuint p : {m.meshProgram, m.depthProgram, m.skyProgram, m.particleProgram, m.uiProgram}) glDeleteProgram(p);
}

bool GlRenderer::Init(std::string* error) {
    Impl& m = *impl_;
    // epoxy reports the version as ten times the major number plus the minor, so 3.3 is 33.
    if (epoxy_gl_version() < 33) {
        *error = "OpenGL 3.3 or newer is needed, the context offers " + std::to_string(epoxy_gl_version() / 10) + "." +
                 std::to_string(epoxy_gl_version() % 10);
        return false;
    }
    // The mesh program must stay first: if a later one fails, the destructor sees meshProgram set
    // and releases those already linked.
    if (!(m.meshProgram = LinkGlProgram(kMeshVs, kMeshFs, error))) return false;
    if (!(m.depthProgram = LinkGlProgram(kDepthVs, kDepthFs, error))) return false;
    if (!(m.skyProgram = LinkGlProgram(kSkyVs, kSkyFs, error))) return false;
    if (!(m.particleProgram = LinkGlProgram(kParticleVs, kParticleFs, error))) return false;
    if (!(m.uiProgram = LinkGlProgram(kUiVs, kUiFs, error))) return false;

    GLuint p = m.meshProgram;
    // These are looked up once because many are set for each item drawn; the other programs look
    // theirs up when used.
    auto U = [p](const char* n) { return glGetUniformLocation(p, n); };
    m.mu = {U("uModel"),   U("uNormalMat"),    U("uViewProj"),   U("uLightViewProj"), U("uColor"),
            U("uTex"),     U("uUseTex"),       U("uShadow"),     U("uShadowOn"),      U("uShadowStrength"),
            U("uLightDir"), U("uLightColor"),  U("uAmbient"),    U("uSkyColor"),      U("uGroundColor"),
            U("uCamPos"),  U("uFogColor"),     U("uFog"),            U("uTile"),           U("uEmission")};

    for (PrimitiveType t : {PrimitiveType::Box, PrimitiveType::Sphere, PrimitiveType::Capsule,
                            PrimitiveType::Cylinder, PrimitiveType::Plane}) {
        MeshData data = BuildPrimitiveMesh(t);
        GpuMesh g;
        glGenVertexArrays(1, &g.vao);
        glBindVertexArray(g.vao);
        glGenBuffers(1, &g.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &g.ebo);
        // The vertex array records the element buffer binding, so it must be bound already;
        // drawing then needs only glBindVertexArray.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        // The 32-bit indices here go with the GL_UNSIGNED_INT in both glDrawElements calls.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
        g.indexCount = static_cast<GLsizei>(data.indices.size());
        m.meshes[t] = g;
    }
    glGenVertexArrays(1, &m.emptyVao);

    glGenVertexArrays(1, &m.particleVao);
    glBindVertexArray(m.particleVao);
    glGenBuffers(1, &m.particleVbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.particleVbo);
    glEnableVertexAttribArray(0);
    // The pointer remembers the buffer's name, not its storage, so RenderScene can refill the
    // buffer with glBufferData without setting the attributes again. The canvas buffer below works
    // the same way.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(offsetof(ParticleVertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(offsetof(ParticleVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(offsetof(ParticleVertex, color)));

    glGenVertexArrays(1, &m.uiVao);
    glBindVertexArray(m.uiVao);
    glGenBuffers(1, &m.uiVbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.uiVbo);
    using V = Canvas2D::Vertex;
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, u)));
    glEnableVertexAttribArray(2);
    // Normalised bytes reach the shader as 0 to 1, so 255 becomes 1.0 and 128 about 0.502.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), reinterpret_cast<void*>(offsetof(V, rgba)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, mode)));
    glBindVertexArray(0);

    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &m.whiteTexture);
    glBindTexture(GL_TEXTURE_2D, m.whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mip levels, which this single-texel texture does not
    // have beyond its base.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // A failed shadow target is only logged, so Init still succeeds and the scene is drawn without
    // shadows.
    m.MakeShadowTarget();
    return true;
}

// Zero or a negative size turns shadows off. Before Init the size is only stored, and Init builds
// the target from it; afterwards the target is rebuilt at once, which needs the current context.
void GlRenderer::SetShadowMapSize(int size) {
    impl_->shadowSize = std::max(0, size);
    if (impl_->meshProgram) impl_->MakeShadowTarget();
}

// Copies the atlas into a texture, reusing the same name on later calls. A null font changes
// nothing, so an earlier atlas stays in use. The canvas must be recorded with this same font, or
// its uv coordinates point at the wrong glyphs.
void GlRenderer::SetFont(const Font* font) {
    Impl& m = *impl_;
    if (!font) return;
    if (!m.fontTexture) glGenTextures(1, &m.fontTexture);
    glBindTexture(GL_TEXTURE_2D, m.fontTexture);
    // Atlas rows are tightly packed single bytes, while the default alignment of 4 would expect
    // padding for widths not divisible by four. It is put back for other uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font->atlasSize(), font->atlasSize(), 0, GL_RED, GL_UNSIGNED_BYTE,
                 font->atlas().data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Draws the world as the active camera sees it, into the default framebuffer. Without a camera it
// only clears to a dark colour and records that in hadCamera_. After a full draw, depth writes are
// on again and blending and culling are off.
void GlRenderer::RenderScene(const Engine& engine, int width, int height) {
    Impl& m = *impl_;
    stats_ = {};
    width = std::max(width, 1);
    // A window of zero height would otherwise divide by zero in the aspect ratio.
    height = std::max(height, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the depth mask and the scissor, so both are reset before the first clear.
    glDepthMask(GL_TRUE);

    const Camera* camera = FindActiveCamera(engine);
    hadCamera_ = camera != nullptr;
    if (!camera) {
        glClearColor(0.08f, 0.09f, 0.11f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }

    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // A view kick (recoil) turns the eye without moving the game's camera.
    const Mat4 view = glm::rotate(Mat4(1), glm::radians(-viewKick_), Vec3(1, 0, 0)) * CameraViewMatrix(camera->transform());
    const Mat4 proj = CameraProjectionMatrix(*camera, aspect);
    const Mat4 viewProj = proj * view;
    // When no camera is found, the early return above leaves these two as they were.
    lastView_ = view;
    lastProjection_ = proj;
    const Vec3 camPos = camera->transform().position();
    const Vec3 camFwd = camera->transform().forward();

    // The level's environment when one is shown, else the scene's light and the camera's colours.
    const SceneLook look = ResolveSceneLook(engine, camera);
    const Vec3 lightDir = look.sunDirection;
    const Vec3 lightColor = look.sunColor;
    const float ambient = look.ambient;
    const float shadowStrength = look.shadowStrength;
    // A solid-colour camera (a cut scene's) keeps its own background.
    const Vec3 top = camera->clearFlags == CameraClear::SolidColor ? Rgb(camera->backgroundColor) : look.skyTop;
    const Vec3 horizon = look.skyHorizon;
    const Vec3 ground = look.skyGround;

    std::vector<DrawItem> items = CollectDrawItems(engine);

    // ---- shadow pass: an orthographic box around the part of the world in front of the camera ----
    Mat4 lightViewProj(1);
    const bool shadows = m.shadowFbo && shadowStrength > 0;
    if (shadows) {
        const float radius = 32;
        // With a radius of 32 the centre lies 19.2 units ahead of the eye, so the box reaches from
        // 12.8 units behind it to 51.2 ahead. Surfaces outside the box count as lit.
        Vec3 centre = camPos + camFwd * (radius * 0.6f);
        // A light pointing nearly straight up or down would be parallel to the y axis, and lookAt
        // could not form a basis from the two.
        Vec3 up = std::abs(lightDir.y) > 0.95f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        // The light's eye sits 100 units back from the centre. With the depth range 1 to 220
        // below, casters are caught from 99 units before the centre to 120 beyond it.
        Mat4 lightView = glm::lookAt(centre - lightDir * 100.0f, centre, up);
        // Snap to shadow-map texels so the shadows don't crawl when the camera moves.
        float texel = 2 * radius / static_cast<float>(m.shadowSize);
        // Moves the world origin onto a whole texel in light space. At size 2048 a texel is 64 /
        // 2048 = 0.03125 units, so an origin.x of 10.04 leaves a remainder of 0.00875 and is
        // shifted to 10.03125.
        Vec4 origin = lightView * Vec4(0, 0, 0, 1);
        Vec2 snap(std::fmod(origin.x, texel), std::fmod(origin.y, texel));
        lightView = glm::translate(Mat4(1), Vec3(-snap, 0)) * lightView;
        lightViewProj = glm::ortho(-radius, radius, -radius, radius, 1.0f, 220.0f) * lightView;

        glBindFramebuffer(GL_FRAMEBUFFER, m.shadowFbo);
        glViewport(0, 0, m.shadowSize, m.shadowSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        // Both sides of a surface cast, so a flat plane throws a shadow whichever way it faces.
        glDisable(GL_CULL_FACE);
        // Pushes the stored depths away from the light, which together with the shader's bias
        // keeps lit surfaces from shadowing themselves.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        glUseProgram(m.depthProgram);
        GLint mvp = glGetUniformLocation(m.depthProgram, "uMvp");
        for (const DrawItem& it : items) {
            // The map holds depth only, so a shadow is all or nothing: an item with alpha 0.7
            // casts a full one, and one with 0.4 casts none.
            if (!it.castShadows || it.color.a < 0.5f) continue;
            const GpuMesh& g = m.meshes[it.primitive];
            Mat4 full = lightViewProj * it.model;
            glUniformMatrix4fv(mvp, 1, GL_FALSE, &full[0][0]);
            glBindVertexArray(g.vao);
            glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
            ++stats_.drawCalls;
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
    }

    // ---- sky ----
    if (camera->clearFlags == CameraClear::SolidColor) {
        glClearColor(top.r, top.g, top.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        // Colour needs no clearing because the sky triangle covers the viewport.
        glClear(GL_DEPTH_BUFFER_BIT);
        // Disabling the depth test also stops depth writes, so the sky leaves the cleared depth
        // for the meshes.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glUseProgram(m.skyProgram);
        // The view kick is part of viewProj, so the sky turns together with the meshes.
        Mat4 inv = glm::inverse(viewProj);
        auto S = [&](const char* n) { return glGetUniformLocation(m.skyProgram, n); };
        glUniformMatrix4fv(S("uInvViewProj"), 1, GL_FALSE, &inv[0][0]);
        glUniform3fv(S("uCamPos"), 1, &camPos.x);
        glUniform3fv(S("uTop"), 1, &top.x);
        glUniform3fv(S("uHorizon"), 1, &horizon.x);
        glUniform3fv(S("uGround"), 1, &ground.x);
        glUniform3fv(S("uSunDir"), 1, &lightDir.x);
        glUniform3fv(S("uSunColor"), 1, &lightColor.x);
        glUniform1f(S("uSunSize"), look.sunSize);
        glUniform1f(S("uStars"), look.stars);
        glBindVertexArray(m.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats_.drawCalls;
    }

    // ---- meshes: opaque first, then see-through ones back to front ----
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glUseProgram(m.meshProgram);
    glUniformMatrix4fv(m.mu.viewProj, 1, GL_FALSE, &viewProj[0][0]);
    glUniformMatrix4fv(m.mu.lightViewProj, 1, GL_FALSE, &lightViewProj[0][0]);
    glUniform3fv(m.mu.lightDir, 1, &lightDir.x);
    glUniform3fv(m.mu.lightColor, 1, &lightColor.x);
    glUniform1f(m.mu.ambient, ambient);
    glUniform1f(m.mu.shadowStrength, shadowStrength);
    glUniform3fv(m.mu.sky, 1, &look.ambientSky.x);
    glUniform3fv(m.mu.ground, 1, &look.ambientGround.x);
    glUniform3fv(m.mu.camPos, 1, &camPos.x);
    glUniform3fv(m.mu.fogColor, 1, &look.fogColor.x);
    glUniform2f(m.mu.fog, look.fogStart, look.fogEnd);
    {
        // The limit of 4, the arrays below and the uPoint arrays in the shader must be changed
        // together. Unused slots stay zero, and the shader loop stops at uPointCount before it
        // would divide by their range.
        const auto points = FindPointLights(engine, camPos, 4);
        Vec3 pos[4]{}, col[4]{};
        float range[4]{};
        for (std::size_t i = 0; i < points.size(); ++i) {
            pos[i] = points[i]->transform().position();
            col[i] = Rgb(points[i]->color) * points[i]->intensity;
            range[i] = points[i]->range;
        }
        GLuint p = m.meshProgram;
        glUniform1i(glGetUniformLocation(p, "uPointCount"), static_cast<GLint>(points.size()));
        glUniform3fv(glGetUniformLocation(p, "uPointPos"), 4, &pos[0].x);
        glUniform3fv(glGetUniformLocation(p, "uPointColor"), 4, &col[0].x);
        glUniform1fv(glGetUniformLocation(p, "uPointRange"), 4, range);
        stats_.pointLights = static_cast<int>(points.size());
    }
    glUniform1i(m.mu.tex, 0);
    // The shadow sampler keeps a unit of its own even when shadows are off, since OpenGL rejects a
    // draw in which samplers of different types share one.
    glUniform1i(m.mu.shadow, 1);
    glUniform1i(m.mu.shadowOn, shadows ? 1 : 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadows ? m.shadowTexture : 0);
    // Back to unit 0, where draw and Texture bind colour textures.
    glActiveTexture(GL_TEXTURE0);

    std::vector<const DrawItem*> opaque, blended;
    // Only the item's colour alpha decides, not its texture. The lists point into items, which
    // must not be resized after this.
    for (const DrawItem& it : items) (it.color.a < 0.999f ? blended : opaque).push_back(&it);
    // Farthest first, measured from the eye to the model's origin in matrix column 3, so each item
    // is sorted by one point whatever its extent.
    std::sort(blended.begin(), blended.end(), [&](const DrawItem* a, const DrawItem* b) {
        return glm::length(Vec3(a->model[3]) - camPos) > glm::length(Vec3(b->model[3]) - camPos);
    });
    auto draw = [&](const DrawItem& it) {
        const GpuMesh& g = m.meshes[it.primitive];
        // The inverse transpose keeps normals perpendicular under uneven scale: a model stretched
        // by 2 in x turns the normal (1,1,0) into (0.5,1,0).
        glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(it.model)));
        glUniformMatrix4fv(m.mu.model, 1, GL_FALSE, &it.model[0][0]);
        glUniformMatrix3fv(m.mu.normalMat, 1, GL_FALSE, &normalMat[0][0]);
        glUniform4f(m.mu.color, it.color.r, it.color.g, it.color.b, it.color.a);
        glUniform1i(m.mu.useTex, it.texture.empty() ? 0 : 1);
        glUniform1f(m.mu.tile, it.textureTile);
        glUniform1f(m.mu.emission, it.emission);
        glBindTexture(GL_TEXTURE_2D, m.Texture(it.texture));
        // The view mirrors z (engine eye looks down +z), so front faces wind clockwise on screen;
        // a mirrored model flips that once more.
        glFrontFace(glm::determinant(glm::mat3(it.model)) < 0 ? GL_CCW : GL_CW);
        glBindVertexArray(g.vao);
        glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
        ++stats_.drawCalls;
        stats_.triangles += g.indexCount / 3;
    };
    glDisable(GL_BLEND);
    for (const DrawItem* it : opaque) draw(*it);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Still tested against opaque depth, but not written, so one see-through surface can't hide
    // another drawn later. This holds through the particle pass too.
    glDepthMask(GL_FALSE);
    for (const DrawItem* it : blended) draw(*it);
    glFrontFace(GL_CCW);

    // ---- particles: camera-facing quads, alpha blended, depth tested but not written ----
    m.particleVerts.clear();
    // These axes come from the game's camera, without the view kick, so the quads face that
    // camera.
    const Vec3 right = camera->transform().right(), upv = camera->transform().up();
    for (const ParticleEffect* e : engine.FindObjectsOfType<ParticleEffect>()) {
        for (const Particle& p : e->particles()) {
            // Share of the lifetime used up: age 0.5 of 2 gives 0.25, which mixes in a quarter of
            // the end colour.
            float k = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
            Vec4 c = glm::mix(Vec4(e->color.r, e->color.g, e->color.b, e->color.a),
                              Vec4(e->endColor.r, e->endColor.g, e->endColor.b, e->endColor.a), k);
            // The size is applied to both sides of the centre, so a quad is twice p.size wide.
            Vec3 r = right * p.size, u = upv * p.size;
            ParticleVertex q[4] = {{p.position - r - u, {0, 0}, c}, {p.position + r - u, {1, 0}, c},
                                   {p.position + r + u, {1, 1}, c}, {p.position - r + u, {0, 1}, c}};
            // Two triangles that share the diagonal from corner 0 to corner 2.
            for (int i : {0, 1, 2, 0, 2, 3}) m.particleVerts.push_back(q[i]);
            ++stats_.particles;
        }
    }
    if (!m.particleVerts.empty()) {
        glDisable(GL_CULL_FACE);
        glUseProgram(m.particleProgram);
        glUniformMatrix4fv(glGetUniformLocation(m.particleProgram, "uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
        glBindVertexArray(m.particleVao);
        glBindBuffer(GL_ARRAY_BUFFER, m.particleVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.particleVerts.size() * sizeof(ParticleVertex)),
                     m.particleVerts.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m.particleVerts.size()));
        ++stats_.drawCalls;
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(0);
}

// Draws into whichever framebuffer is bound, which after RenderScene is the default one. With the
// depth test off, later batches cover earlier ones, so the recorded order is the stacking order.
// An empty canvas returns without touching GL state.
void GlRenderer::DrawCanvas(const Canvas2D& canvas, int width, int height) {
    Impl& m = *impl_;
    if (canvas.vertices().empty()) return;
    glViewport(0, 0, std::max(width, 1), std::max(height, 1));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The separate alpha factors keep an opaque target opaque: alpha 0.5 over 1 gives 0.5 + 0.5 =
    // 1, where the colour factors would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(m.uiProgram);
    glUniform2f(glGetUniformLocation(m.uiProgram, "uScreen"), static_cast<float>(width), static_cast<float>(height));
    glUniform1i(glGetUniformLocation(m.uiProgram, "uTex"), 0);
    glBindVertexArray(m.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.uiVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(canvas.vertices().size() * sizeof(Canvas2D::Vertex)),
                 canvas.vertices().data(), GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    for (const Canvas2D::Batch& b : canvas.batches()) {
        // A negative index means the font atlas. With no font set, the white texture stands in,
        // and solid shapes still draw as they don't sample it.
        GLuint tex = b.texture < 0 ? (m.fontTexture ? m.fontTexture : m.whiteTexture)
                                   : m.Texture(canvas.textureNames()[static_cast<std::size_t>(b.texture)]);
        glBindTexture(GL_TEXTURE_2D, tex);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
        ++stats_.drawCalls;
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

// Returns tightly packed RGBA rows, top row first. Neither size may be negative, as both are cast
// to unsigned for the allocation.
std::vector<std::uint8_t> GlRenderer::ReadPixels(int width, int height) {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // OpenGL's rows start at the bottom.
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    // Swaps rows from the outside in; with a height of 5, rows 0 and 4 then 1 and 3 trade places
    // and row 2 stays.
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(rows.begin() + static_cast<std::ptrdiff_t>(y * stride),
                         rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride),
                         rows.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * stride));
    // Blending in the scene can leave framebuffer alpha below 1, so it is overwritten to make the
    // returned image opaque.
    for (std::size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;
    return rows;
}

}  // namespace engine
