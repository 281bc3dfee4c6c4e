/*
 * Compiles a vertex and a fragment shader and links them into one program, copying the driver's
 * log into the error text when a stage fails. Shader objects live only inside LinkGlProgram; the
 * caller gets the program name and must delete it.
 */
#include "engine/render/gl/GlProgram.h"

#include <epoxy/gl.h>

namespace engine {
namespace {

GLuint CompileShader(GLenum kind, const char* src, std::string* error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        *error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader compile failed: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

unsigned LinkGlProgram(const char* vertexSource, const char* fragmentSource, std::string* error) {
    GLuint v = CompileShader(GL_VERTEX_SHADER, vertexSource, error);
    if (!v) return 0;
    GLuint f = CompileShader(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // While attached, a shader is only marked for deletion and goes when the program does, so the
    // link failure path deletes just the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        *error = std::string("shader link failed: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace engine
