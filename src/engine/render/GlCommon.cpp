/*
 * Builds shader programs, deletes GL objects by kind and filters redundant GL calls. State and
 * HeldUniform share one scheme: each setter compares the wanted value with the one it last sent,
 * and on a difference stores it and calls GL. This holds only while changes go through them, so a
 * direct GL call or a new context has to be followed by Forget. A uniform goes to the program in
 * use, so UseProgram comes before Send.
 */
#include "engine/render/GlCommon.h"

#include "engine/core/Log.h"
#include "engine/render/GpuSlot.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

namespace bl::gl {
namespace {

// Returns a shader the caller must delete, or 0 after logging the driver's message and deleting
// the failed object.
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
    // Both stages compile before either is checked, so one run reports the errors of both.
    const GLuint vs = Compile(name, GL_VERTEX_SHADER, vertexSource);
    const GLuint fs = Compile(name, GL_FRAGMENT_SHADER, fragmentSource);
    if (vs == 0 || fs == 0) {
        // GL ignores the name 0, so this frees whichever stage did compile.
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // An attached shader is only marked for deletion and lives as long as the program holds it, so
    // no shader name needs keeping.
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

// Names 0, 3 and 4 of a mesh are vertex arrays, 1 and 2 buffers. Slots never filled hold 0, which
// GL skips when deleting.
void DeleteNames(uint8_t kind, const uint32_t names[kGpuSlotNames]) {
    if (kind == static_cast<uint8_t>(GpuSlotKind::Mesh)) {
        const GLuint vaos[3] = {names[0], names[3], names[4]};
        const GLuint buffers[2] = {names[1], names[2]};
        glDeleteVertexArrays(3, vaos);
        glDeleteBuffers(2, buffers);
    } else {
        const GLuint texture = names[0];
        glDeleteTextures(1, &texture);
    }
}

namespace {

int CapabilityIndex(GLenum capability) {
    switch (capability) {
    case GL_BLEND:
        return 0;
    case GL_CULL_FACE:
        return 1;
    case GL_DEPTH_TEST:
        return 2;
    default:
        // Every other capability shares this index, so only one may use it: a second would be
        // judged by the first one's flag and its call could be skipped.
        return 3;
    }
}

} // namespace

void State::Enable(GLenum capability, bool on) {
    int8_t& held = _enabled[CapabilityIndex(capability)];
    // The initial -1 equals neither 0 nor 1, so the first call reaches GL either way.
    if (held != (on ? 1 : 0)) {
        held = on ? 1 : 0;
        if (on) {
            glEnable(capability);
        } else {
            glDisable(capability);
        }
    }
}

void State::DepthMask(bool write) {
    if (_depthMask != (write ? 1 : 0)) {
        _depthMask = write ? 1 : 0;
        glDepthMask(write ? GL_TRUE : GL_FALSE);
    }
}

void State::BlendFunc(GLenum sourceRgb, GLenum destinationRgb, GLenum sourceAlpha, GLenum destinationAlpha) {
    const GLenum wanted[4] = {sourceRgb, destinationRgb, sourceAlpha, destinationAlpha};
    // All four factors are compared together because one GL call sets them all.
    if (!std::equal(std::begin(wanted), std::end(wanted), std::begin(_blend))) {
        std::copy(std::begin(wanted), std::end(wanted), std::begin(_blend));
        glBlendFuncSeparate(sourceRgb, destinationRgb, sourceAlpha, destinationAlpha);
    }
}

void State::UseProgram(GLuint program) {
    if (_program != program) {
        _program = program;
        glUseProgram(program);
    }
}

void State::BindVertexArray(GLuint vertexArray) {
    if (_vertexArray != vertexArray) {
        _vertexArray = vertexArray;
        glBindVertexArray(vertexArray);
    }
}

void State::BindArrayBuffer(GLuint buffer) {
    if (_arrayBuffer != buffer) {
        _arrayBuffer = buffer;
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
    }
}

void State::BindFramebuffer(GLuint framebuffer) {
    if (_framebuffer != framebuffer) {
        _framebuffer = framebuffer;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
}

void State::Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    const GLint wanted[4] = {x, y, width, height};
    // The unknown state holds a width of -1, which no valid viewport has, so the first one is
    // always sent.
    if (!std::equal(std::begin(wanted), std::end(wanted), std::begin(_viewport))) {
        std::copy(std::begin(wanted), std::end(wanted), std::begin(_viewport));
        glViewport(x, y, width, height);
    }
}

void State::Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    const GLint wanted[4] = {x, y, width, height};
    if (!std::equal(std::begin(wanted), std::end(wanted), std::begin(_scissor))) {
        std::copy(std::begin(wanted), std::end(wanted), std::begin(_scissor));
        glScissor(x, y, width, height);
    }
}

// The unit indexes the array directly and must be below kUnits. When the texture is already held
// there, the active unit is left as it was.
void State::BindTexture(GLuint unit, GLuint texture) {
    if (_textures[unit] == texture) {
        return;
    }
    // glBindTexture acts on the active unit, so the unit has to be selected first.
    if (_activeUnit != unit) {
        _activeUnit = unit;
        glActiveTexture(GL_TEXTURE0 + unit);
    }
    _textures[unit] = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
}

void State::ClearColor(glm::vec4 color) {
    // Compared as bits, so that the NaN of a forgotten colour never matches.
    if (std::memcmp(&_clearColor, &color, sizeof color) != 0) {
        _clearColor = color;
        glClearColor(color.r, color.g, color.b, color.a);
    }
}

// A fresh State holds unknown values throughout, so the next call of each setter goes to GL.
void State::Forget() {
    *this = State{};
}

template <typename T>
void HeldUniform<T>::Send(GLint location, const T& value) {
    // The flag matters after Forget: a new program has not received the old value, though _value
    // still holds it, and comparing values alone would skip the send.
    if (_sent && _value == value) {
        return;
    }
    _sent = true;
    _value = value;
    if constexpr (std::is_same_v<T, float>) {
        glUniform1f(location, value);
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
        glUniform2fv(location, 1, &value.x);
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
        glUniform3fv(location, 1, &value.x);
    } else {
        static_assert(std::is_same_v<T, glm::mat4>);
        // No transpose is needed, since glm and GL both store matrices by column.
        glUniformMatrix4fv(location, 1, GL_FALSE, &value[0][0]);
    }
}

// Send's body is visible only here, so each type used elsewhere needs an instantiation; a new type
// also needs a branch in Send.
template class HeldUniform<float>;
template class HeldUniform<glm::vec2>;
template class HeldUniform<glm::vec3>;
template class HeldUniform<glm::mat4>;

} // namespace bl::gl
