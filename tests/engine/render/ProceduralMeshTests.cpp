#include "engine/core/Log.h"
#include "engine/render/ProceduralMesh.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>

namespace bl::test {
namespace {

using Key = std::tuple<long, long, long>;

Key Quantise(glm::vec3 p) {
    return {std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)};
}

// A closed surface whose triangles all wind the same way has every directed edge matched by its reverse.
int UnmatchedEdges(const Mesh& mesh) {
    std::map<std::pair<Key, Key>, int> edges;
    const auto& v = mesh.vertices();
    const auto& idx = mesh.indices();
    for (size_t t = 0; t < idx.size(); t += 3) {
        for (int e = 0; e < 3; ++e) {
            const Key a = Quantise(v[idx[t + static_cast<size_t>(e)]].position);
            const Key b = Quantise(v[idx[t + static_cast<size_t>((e + 1) % 3)]].position);
            ++edges[{a, b}];
            --edges[{b, a}];
        }
    }
    int unmatched = 0;
    for (const auto& [edge, count] : edges) {
        unmatched += std::abs(count);
    }
    return unmatched / 2;
}

// Positive for an outward-wound closed surface: the sum of the signed tetrahedra to the origin.
double SignedVolume(const Mesh& mesh) {
    double volume = 0.0;
    const auto& v = mesh.vertices();
    const auto& idx = mesh.indices();
    for (size_t t = 0; t < idx.size(); t += 3) {
        const glm::dvec3 a = v[idx[t]].position;
        const glm::dvec3 b = v[idx[t + 1]].position;
        const glm::dvec3 c = v[idx[t + 2]].position;
        volume += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return volume;
}

// The area of a regular polygon of n sides inscribed in a circle of radius r.
double Polygon(double r, int n) { return 0.5 * n * r * r * std::sin(2.0 * 3.14159265358979 / n); }

struct ShapeCase {
    const char* name;
    std::function<std::shared_ptr<Mesh>()> make;
    double volume;
    double tolerance; // relative
    glm::vec3 size;
};

class ProceduralShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ProceduralShapes, AreClosedOutwardFacingWithUnitNormalsAndTheirVolumeAndSize) {
    const ShapeCase& c = GetParam();
    const std::shared_ptr<Mesh> mesh = c.make();
    ASSERT_GT(mesh->triangleCount(), 0);
    EXPECT_EQ(UnmatchedEdges(*mesh), 0);
    EXPECT_NEAR(SignedVolume(*mesh), c.volume, c.volume * c.tolerance);
    for (const Vertex& vertex : mesh->vertices()) {
        EXPECT_NEAR(glm::length(vertex.normal), 1.0f, 1e-4f);
        EXPECT_GE(vertex.uv.x, 0.0f);
        EXPECT_LE(vertex.uv.x, 1.0f);
        EXPECT_GE(vertex.uv.y, 0.0f);
        EXPECT_LE(vertex.uv.y, 1.0f);
    }
    const glm::vec3 extent = mesh->bounds().max - mesh->bounds().min;
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(extent[axis], c.size[axis], 1e-3f) << "axis " << axis;
    }
    // Centred on the origin.
    EXPECT_NEAR(glm::length(mesh->bounds().center()), 0.0f, 1e-3f);
}

constexpr double kPi = 3.14159265358979;

INSTANTIATE_TEST_SUITE_P(
    Shapes, ProceduralShapes,
    ::testing::Values(
        ShapeCase{"box", [] { return MakeBox({2.0f, 3.0f, 4.0f}); }, 24.0, 1e-6, {2, 3, 4}},
        // 24 segments: the y-z extent is that of the inscribed polygon, which touches the circle on the axes.
        ShapeCase{"cylinder", [] { return MakeCylinder(0.5f, 2.0f, 24); }, Polygon(0.5, 24) * 2.0, 1e-5, {1, 2, 1}},
        ShapeCase{"cone", [] { return MakeCone(1.0f, 3.0f, 24); }, Polygon(1.0, 24) * 3.0 / 3.0, 1e-5, {2, 3, 2}},
        ShapeCase{"sphere", [] { return MakeSphere(1.0f, 48, 32); }, 4.0 / 3.0 * kPi, 0.02, {2, 2, 2}},
        ShapeCase{"capsule", [] { return MakeCapsule(0.5f, 3.0f, 48, 16); },
                  4.0 / 3.0 * kPi * 0.125 + kPi * 0.25 * 2.0, 0.02, {1, 3, 1}},
        ShapeCase{"short capsule is a sphere", [] { return MakeCapsule(0.5f, 0.4f, 48, 16); },
                  4.0 / 3.0 * kPi * 0.125, 0.02, {1, 1, 1}}),
    [](const ::testing::TestParamInfo<ShapeCase>& param) {
        std::string name = param.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

TEST(ProceduralMesh, CylinderHasHardEdgesAtItsCaps) {
    const std::shared_ptr<Mesh> mesh = MakeCylinder(1.0f, 2.0f, 16);
    for (const Vertex& v : mesh->vertices()) {
        const bool cap = std::abs(std::abs(v.normal.y) - 1.0f) < 1e-5f;
        const bool side = std::abs(v.normal.y) < 1e-5f;
        EXPECT_TRUE(cap || side) << v.normal.x << " " << v.normal.y << " " << v.normal.z;
        if (cap) {
            // A cap's normal points away from the body, on the side the cap is.
            EXPECT_GT(v.normal.y * v.position.y, 0.0f);
        }
    }
}

TEST(ProceduralMesh, LatheOfABottleProfileIsClosedAndSmoothAlongGentleBends) {
    // Base, body, shoulder, neck, lip: a wine bottle, closed on the axis at both ends.
    const std::vector<glm::vec2> profile = {{0.0f, 0.0f},  {0.4f, 0.0f},  {0.4f, 1.5f}, {0.35f, 1.7f},
                                            {0.15f, 1.9f}, {0.12f, 2.4f}, {0.14f, 2.5f}, {0.0f, 2.5f}};
    const std::shared_ptr<Mesh> mesh = MakeLathe(profile, 20, 35.0f);
    ASSERT_GT(mesh->triangleCount(), 0);
    EXPECT_EQ(UnmatchedEdges(*mesh), 0);
    EXPECT_GT(SignedVolume(*mesh), 0.0);
    EXPECT_NEAR(mesh->bounds().min.y, 0.0f, 1e-6f);
    EXPECT_NEAR(mesh->bounds().max.y, 2.5f, 1e-6f);

    // The body's gentle bend at the shoulder (about 31 degrees, under the 35-degree crease) stays smooth: one ring of vertices there,
    // its normals between the two faces' normals.
    int atShoulder = 0;
    for (const Vertex& v : mesh->vertices()) {
        if (std::abs(v.position.y - 1.7f) < 1e-5f) {
            ++atShoulder;
            EXPECT_GT(v.normal.y, 0.0f);
        }
    }
    EXPECT_EQ(atShoulder, 21);
}

TEST(ProceduralMesh, BadProfilesGiveAnEmptyMeshAndALogLine) {
    const std::vector<std::vector<glm::vec2>> bad = {{}, {{1.0f, 0.0f}}, {{1.0f, 0.0f}, {-0.5f, 1.0f}}};
    for (const auto& profile : bad) {
        LogCapture log;
        const std::shared_ptr<Mesh> mesh = MakeLathe(profile);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->vertexCount(), 0);
        EXPECT_EQ(mesh->triangleCount(), 0);
        EXPECT_EQ(log.Count("MakeLathe"), 1);
    }
}

TEST(Mesh, RefusesIndexListsThatNameMissingVerticesOrSplitATriangle) {
    const std::vector<Vertex> three(3);
    struct Case {
        std::vector<uint32_t> indices;
        bool accepted;
    } cases[] = {{{0, 1, 2}, true}, {{0, 1, 3}, false}, {{0, 1}, false}, {{}, true}};
    for (const Case& c : cases) {
        LogCapture log;
        Mesh mesh;
        const uint64_t before = mesh.version();
        mesh.SetGeometry(three, c.indices);
        EXPECT_EQ(mesh.vertexCount(), c.accepted ? 3 : 0);
        EXPECT_EQ(log.Count("refused"), c.accepted ? 0 : 1);
        // Even a refused change is a change the renderer must pick up (the mesh became empty).
        EXPECT_GT(mesh.version(), before);
    }
}

} // namespace
} // namespace bl::test
