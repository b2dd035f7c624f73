/*
 * Extracts six planes from a matrix and tests spheres against them; WorldSphere makes such spheres
 * from a mesh's box and model matrix.
 */
#include "engine/render/Frustum.h"

#include <algorithm>
#include <cmath>

namespace bl {

BoundingSphere WorldSphere(const Bounds& bounds, const glm::mat4& model) {
    const glm::vec3 e = bounds.extents();
    // The box's half-diagonal through the linear part bounds every corner's offset from the centre.
    const glm::vec3 x = glm::vec3(model[0]) * e.x;
    const glm::vec3 y = glm::vec3(model[1]) * e.y;
    const glm::vec3 z = glm::vec3(model[2]) * e.z;
    const glm::vec3 corner = glm::abs(x) + glm::abs(y) + glm::abs(z);
    return {WorldCenter(bounds, model), glm::length(corner)};
}

glm::vec3 WorldCenter(const Bounds& bounds, const glm::mat4& model) {
    return glm::vec3(model * glm::vec4(bounds.center(), 1.0f));
}

Frustum::Frustum(const glm::mat4& m) {
    // Rows of the matrix (glm is column-major).
    const glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
    const glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
    const glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
    const glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    // The clip rule -w ≤ x is the same as (r3 + r0) · p ≥ 0, and x ≤ w gives r3 - r0; y and z
    // follow alike.
    const glm::vec4 planes[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i) {
        const float length = glm::length(glm::vec3(planes[i]));
        // Scaling all four components makes the dot product a distance comparable with a radius. A
        // plane without a normal becomes one that passes every sphere of non-negative radius.
        _planes[i] = length > 0.0f ? planes[i] / length : glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

bool Frustum::Intersects(const BoundingSphere& sphere) const {
    return std::all_of(std::begin(_planes), std::end(_planes), [&](const glm::vec4& p) {
        return glm::dot(glm::vec3(p), sphere.center) + p.w >= -sphere.radius;
    });
}

} // namespace bl
