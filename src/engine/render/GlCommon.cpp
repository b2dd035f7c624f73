#include "engine/render/GlCommon.h"

#include "engine/core/Log.h"
#include "engine/render/GpuSlot.h"

#include <string>

namespace bl::gl {
namespace {

GLuint Compile(const char* name, GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        Log::Error(std::string("Renderer: the ") + (type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                   " shader of '" + name + "' does not compile: " + log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

GLuint MakeProgram(const char* name, const char* vertexSource, const char* fragmentSource) {
    const GLuint vs = Compile(name, GL_VERTEX_SHADER, vertexSource);
    const GLuint fs = Compile(name, GL_FRAGMENT_SHADER, fragmentSource);
    if (vs == 0 || fs == 0) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        Log::Error(std::string("Renderer: the program '") + name + "' does not link: " + log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void DeleteNames(uint8_t kind, const uint32_t names[kGpuSlotNames]) {
    if (kind == static_cast<uint8_t>(GpuSlotKind::Mesh)) {
        const GLuint vao = names[0];
        const GLuint buffers[3] = {names[1], names[2], names[3]};
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(3, buffers);
    } else {
        const GLuint texture = names[0];
        glDeleteTextures(1, &texture);
    }
}

} // namespace bl::gl
