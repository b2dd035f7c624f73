#pragma once
// View-frustum culling: the six planes of a view-projection matrix and a test of bounding spheres
// against them. GL-free.

#include "engine/render/Mesh.h"

#include <glm/glm.hpp>

namespace bl {

struct BoundingSphere {
    glm::vec3 center{0.0f};
    float radius = 0.0f;
};

/// A sphere round a mesh's bounds placed by `model` (scale, rotation and shear included): never smaller
/// than the transformed box.
BoundingSphere WorldSphere(const Bounds& bounds, const glm::mat4& model);
/// The centre of WorldSphere's sphere alone (its radius follows the linear part only).
glm::vec3 WorldCenter(const Bounds& bounds, const glm::mat4& model);

class Frustum {
public:
    /// The planes of the clip volume of `viewProjection` (OpenGL's, −w ≤ x, y, z ≤ w) in world space.
    explicit Frustum(const glm::mat4& viewProjection);

    /// False only when the sphere lies wholly outside one of the planes.
    bool Intersects(const BoundingSphere& sphere) const;

private:
    // xyz: the inward normal, unit length; w: the offset, so that a point p is inside when dot + w ≥ 0.
    glm::vec4 _planes[6];
};

} // namespace bl
