#pragma once
// The GL side of the renderer: GLES 3.0 headers and the small helpers every pass shares. Renderer only;
// nothing outside engine/render includes this.

#include "engine/render/GpuSlot.h"

#include <GLES3/gl3.h>

#include <cstdint>

namespace bl::gl {

/// Compiles and links a program; on failure logs the driver's message under `name` and returns 0.
GLuint MakeProgram(const char* name, const char* vertexSource, const char* fragmentSource);

/// Deletes the GL objects named in a garbage entry (a mesh: VAO, vertex, index and instance buffers; a
/// texture).
void DeleteNames(uint8_t kind, const uint32_t names[kGpuSlotNames]);

} // namespace bl::gl
