#pragma once
// The GL side of the renderer: GLES 3.0 headers and the small helpers every pass shares. Renderer only;
// nothing outside engine/render includes this.

#include "engine/render/GpuSlot.h"

#include <GLES3/gl3.h>
#include <cmath>
#include <cstdint>
#include <glm/glm.hpp>

namespace bl::gl {

/// Compiles and links a program; on failure logs the driver's message under `name` and returns 0.
GLuint MakeProgram(const char* name, const char* vertexSource, const char* fragmentSource);

/// Deletes the GL objects named in a garbage entry (a mesh: VAO, vertex, index and instance buffers; a
/// texture).
void DeleteNames(uint8_t kind, const uint32_t names[kGpuSlotNames]);

/// The GL state the passes change, as last set through it: a call that would set what is set already is
/// not made, since in the browser every call crosses into the browser's GL, which a slow phone feels.
/// Forget() whenever the state may have changed behind its back: a new context, and any deletion (GL
/// unbinds what it deletes, and the name may come back for another object). Main thread only.
class State {
public:
    /// GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST or GL_SCISSOR_TEST.
    void Enable(GLenum capability, bool on);
    void DepthMask(bool write);
    void BlendFunc(GLenum sourceRgb, GLenum destinationRgb, GLenum sourceAlpha, GLenum destinationAlpha);
    void UseProgram(GLuint program);
    void BindVertexArray(GLuint vertexArray);
    void BindArrayBuffer(GLuint buffer);
    /// Binds both the draw and the read framebuffer.
    void BindFramebuffer(GLuint framebuffer);
    void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
    void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
    /// Binds a 2D texture to texture unit `unit` (0..kUnits-1), making that unit the active one.
    void BindTexture(GLuint unit, GLuint texture);
    void ClearColor(glm::vec4 color);
    void Forget();

    static constexpr GLuint kUnits = 4;

private:
    static constexpr GLuint kUnknown = ~0u;
    // Per capability: 0 off, 1 on, -1 unknown.
    int8_t _enabled[4] = {-1, -1, -1, -1};
    int8_t _depthMask = -1;
    GLenum _blend[4] = {kUnknown, kUnknown, kUnknown, kUnknown};
    GLuint _program = kUnknown;
    GLuint _vertexArray = kUnknown;
    GLuint _arrayBuffer = kUnknown;
    GLuint _framebuffer = kUnknown;
    GLint _viewport[4] = {-1, -1, -1, -1};
    GLint _scissor[4] = {-1, -1, -1, -1};
    GLuint _activeUnit = kUnknown;
    GLuint _textures[kUnits] = {kUnknown, kUnknown, kUnknown, kUnknown};
    // NaN: never set.
    glm::vec4 _clearColor{NAN};
};

/// A uniform's value as last sent to its program: Send makes the GL call only when the value differs.
/// A new one (and one after Forget, for a new program) has sent nothing. Main thread only.
template <typename T>
class HeldUniform {
public:
    void Send(GLint location, const T& value);
    void Forget() { _sent = false; }

private:
    bool _sent = false;
    T _value{};
};

} // namespace bl::gl
