#pragma once
// Shader programs for the desktop renderer and the screen effects drawn after it. Needs a current
// OpenGL 3.3 core context; no GL type appears here.
#include <string>

namespace engine {

/// Compiles the two GLSL sources and links them into a program. Returns its name, or 0 with
/// `*error` saying which stage failed and the driver's log; nothing is left allocated then.
unsigned LinkGlProgram(const char* vertexSource, const char* fragmentSource, std::string* error);

}  // namespace engine
