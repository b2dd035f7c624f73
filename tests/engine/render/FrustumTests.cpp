#include "engine/render/Frustum.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace bl::test {
namespace {

// A camera at the origin looking along +z (left-handed, as the engine's cameras), 90° high, square.
glm::mat4 ViewProjection() { return glm::perspectiveLH_NO(glm::radians(90.0f), 1.0f, 1.0f, 100.0f); }

TEST(Frustum, KeepsEverySphereThatReachesIntoTheView) {
    const Frustum frustum(ViewProjection());
    struct Case {
        const char* what;
        BoundingSphere sphere;
        bool inside;
    };
    const Case cases[] = {
        {"ahead", {{0.0f, 0.0f, 10.0f}, 1.0f}, true},
        {"behind", {{0.0f, 0.0f, -10.0f}, 1.0f}, false},
        {"round the eye", {{0.0f, 0.0f, 0.0f}, 2.0f}, true},
        // The side planes run at 45°: x = z is the edge.
        {"centre outside, rim inside", {{11.0f, 0.0f, 10.0f}, 1.0f}, true},
        {"just outside the right edge", {{12.0f, 0.0f, 10.0f}, 1.0f}, false},
        {"above", {{0.0f, 15.0f, 10.0f}, 1.0f}, false},
        {"below", {{0.0f, -15.0f, 10.0f}, 1.0f}, false},
        {"across the far plane", {{0.0f, 0.0f, 100.5f}, 1.0f}, true},
        {"beyond the far plane", {{0.0f, 0.0f, 102.0f}, 1.0f}, false},
        {"nearer than the near plane", {{0.0f, 0.0f, 0.2f}, 0.5f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frustum.Intersects(c.sphere), c.inside) << c.what;
    }
}

TEST(Frustum, WorldSphereHoldsEveryCornerOfTheMovedBox) {
    const Bounds bounds{{-1.0f, 0.0f, -0.5f}, {3.0f, 2.0f, 0.5f}};
    glm::mat4 model = glm::translate(glm::mat4(1.0f), {5.0f, -2.0f, 7.0f});
    model = glm::rotate(model, glm::radians(37.0f), glm::normalize(glm::vec3(1.0f, 2.0f, 0.5f)));
    model = glm::scale(model, {0.5f, 3.0f, 2.0f});
    const BoundingSphere sphere = WorldSphere(bounds, model);
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner{(i & 1) != 0 ? bounds.max.x : bounds.min.x, (i & 2) != 0 ? bounds.max.y : bounds.min.y,
                               (i & 4) != 0 ? bounds.max.z : bounds.min.z};
        const glm::vec3 world = glm::vec3(model * glm::vec4(corner, 1.0f));
        EXPECT_LE(glm::length(world - sphere.center), sphere.radius * 1.0001f) << i;
    }
    // And it is not much larger than the box: at most its half-diagonal times the largest scale.
    EXPECT_LE(sphere.radius, glm::length(bounds.extents()) * 3.0f * 1.0001f);
}

} // namespace
} // namespace bl::test
