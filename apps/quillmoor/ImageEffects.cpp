/*
 * Copies the window's pixels into a texture and redraws them through a shader that samples red,
 * green and blue at different distances from the centre. Init makes the program, vertex array and
 * texture name once; Apply reuses them, giving the texture storage when the size changes. Apply
 * restores the program, bindings and switches it altered, but leaves framebuffer 0 bound and the
 * viewport at the full size.
 */
#include "apps/quillmoor/ImageEffects.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <string>
#include <utility>

#include "engine/render/gl/GlProgram.h"

namespace desktop {

namespace {

// Vertex numbers 0, 1, 2 give p = (0,0), (2,0), (0,2), so clip corners (-1,-1), (3,-1), (-1,3)
// cover the screen without a vertex buffer.
const char* kVertex = R"(#version 330 core
out vec2 vUv;
void main() {
    // One triangle over the whole screen.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Red reads nearer the centre, so its image appears larger. At u = 1 with shift 0.012, red samples
// 0.994 and blue 1.006, which relies on the texture's edge clamping.
const char* kFragment = R"(#version 330 core
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uFrame;
uniform float uShift;
void main() {
    vec2 d = vUv - vec2(0.5);
    float r = texture(uFrame, vec2(0.5) + d * (1.0 - uShift)).r;
    float g = texture(uFrame, vUv).g;
    float b = texture(uFrame, vec2(0.5) + d * (1.0 + uShift)).b;
    fragColor = vec4(r, g, b, 1.0);
}
)";

}  // namespace

ChromaticAberration::~ChromaticAberration() {
    // With all names still 0 no GL call is made, so an object whose Init never ran needs no
    // context here.
    if (texture_) glDeleteTextures(1, &texture_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

bool ChromaticAberration::Init(std::string* error) {
    program_ = engine::LinkGlProgram(kVertex, kFragment, error);
    if (!program_) {
        // `error` must not be null: the linker's message is read back from it to add the prefix.
        std::string message = "chromatic aberration ";
        message += *error;
        *error = std::move(message);
        return false;
    }
    shiftLocation_ = glGetUniformLocation(program_, "uShift");
    // A core profile refuses to draw without a bound vertex array, even one with no attributes.
    glGenVertexArrays(1, &vao_);
    glGenTextures(1, &texture_);
    return true;
}

void ChromaticAberration::Apply(int width, int height, float strength) {
    if (!program_ || width <= 0 || height <= 0) return;
    // At 1280 x 720 the test below is shift * 640 < 2, so strengths under about 0.26 return before
    // touching GL.
    const float shift = std::clamp(strength, 0.0f, 1.0f) * kMaxShift;
    // The fringe at the middle of the side edges, in pixels.
    if (shift * 0.5f * static_cast<float>(std::max(width, height)) < 2.0f) return;

    GLint program = 0, vao = 0, texture = 0, active = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // Texture bindings belong to a unit, so unit 0 is selected before its binding is saved, and is
    // still active when that is restored.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST), blend = glIsEnabled(GL_BLEND), cull = glIsEnabled(GL_CULL_FACE);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (texW_ != width || texH_ != height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        texW_ = width;
        texH_ = height;
    }
    // Has to come before the draw, which overwrites the pixels being read.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "uFrame"), 0);
    glUniform1f(shiftLocation_, shift);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    glBindVertexArray(static_cast<GLuint>(vao));
    glUseProgram(static_cast<GLuint>(program));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glActiveTexture(static_cast<GLenum>(active));
    if (depth) glEnable(GL_DEPTH_TEST);
    if (blend) glEnable(GL_BLEND);
    if (cull) glEnable(GL_CULL_FACE);
}

}  // namespace desktop
