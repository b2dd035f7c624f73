#pragma once
// How a mesh's surface looks under the scene's lights. Shared by pointer, so a change shows on every
// renderer that holds it; the renderer reads it anew every frame. GL-free.

#include <glm/glm.hpp>

namespace bl {

struct Material {
    /// Linear-ish colour; alpha is the opacity of a transparent material and ignored otherwise.
    glm::vec4 baseColor{1.0f};
    /// Light given off regardless of lighting, added on top.
    glm::vec3 emission{0.0f};
    /// 0 is glossy with a small sharp highlight, 1 is matte with none.
    float roughness = 0.6f;
    /// Glass: blended over what lies behind, drawn after everything opaque, with a bright rim.
    bool transparent = false;
    /// Ignores the lights: base colour plus emission.
    bool unlit = false;
};

} // namespace bl
