/*
 * Turns shape parameters into indexed triangles. Boxes and planes put their corners straight into
 * a MeshBuilder; cylinders, cones, spheres and capsules are written as profiles for MakeLathe.
 * That has ProfileRings settle the normals and texture coordinates, sweeps each ring about the y
 * axis and joins neighbouring rings with quads. The builder takes the outward side from the vertex
 * normals, so a wrong normal turns the triangle as well as the shading.
 */
#include "engine/render/ProceduralMesh.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

namespace bl {
namespace {

// Collects triangles; each is turned to agree with its vertices' normals, and slivers of no area are
// dropped (they appear where a ring collapses onto the axis).
struct MeshBuilder {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;

    // The normal must not be zero, as normalizing it would give NaN. Returns the index to pass to
    // Triangle or Quad.
    uint32_t Add(glm::vec3 position, glm::vec3 normal, glm::vec2 uv) {
        vertices.push_back({position, glm::normalize(normal), uv});
        return static_cast<uint32_t>(vertices.size() - 1);
    }

    void Triangle(uint32_t a, uint32_t b, uint32_t c) {
        const glm::vec3 pa = vertices[a].position;
        const glm::vec3 face = glm::cross(vertices[b].position - pa, vertices[c].position - pa);
        // The cross product is twice the area long, and this tests its square: a right triangle
        // with both legs under about 0.0003 units is dropped too.
        if (glm::dot(face, face) < 1e-14f) {
            return;
        }
        const glm::vec3 normals = vertices[a].normal + vertices[b].normal + vertices[c].normal;
        if (glm::dot(face, normals) < 0.0f) {
            std::swap(b, c);
        }
        indices.insert(indices.end(), {a, b, c});
    }

    // Corners go round the edge in either sense. Where two neighbours meet at a pole, one half has
    // no area and is dropped while the other closes the cap.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

    // Moves the arrays out, so a builder serves for one mesh.
    std::shared_ptr<Mesh> Build() { return std::make_shared<Mesh>(std::move(vertices), std::move(indices)); }
};

struct ProfileRing {
    glm::vec2 point;  // (radius, y)
    glm::vec2 normal; // (radial, y), unit
    float v;          // texture coordinate up the profile
};

// Turns the segment a quarter turn clockwise, which points outwards on a profile running bottom to
// top: (0, 2) upwards gives (1, 0). Repeated points give zero.
glm::vec2 SegmentNormal(glm::vec2 from, glm::vec2 to) {
    const glm::vec2 d = to - from;
    const float length = glm::length(d);
    return length > 0.0f ? glm::vec2(d.y, -d.x) / length : glm::vec2(0.0f);
}

// The rings of a lathe: one per profile point, two where the profile bends sharply.
std::vector<ProfileRing> ProfileRings(const std::vector<glm::vec2>& profile, float creaseDegrees) {
    const size_t n = profile.size();
    std::vector<float> v(n, 0.0f);
    for (size_t i = 1; i < n; ++i) {
        // Measured along the profile, so that the texture is not stretched where points lie
        // further apart.
        v[i] = v[i - 1] + glm::length(profile[i] - profile[i - 1]);
    }
    // If all points coincide, dividing by 1 avoids 0 / 0.
    const float total = v[n - 1] > 0.0f ? v[n - 1] : 1.0f;
    const float creaseCos = std::cos(glm::radians(creaseDegrees));

    std::vector<ProfileRing> rings;
    for (size_t i = 0; i < n; ++i) {
        const glm::vec2 p = profile[i];
        const float vi = v[i] / total;
        const bool first = i == 0;
        const bool last = i + 1 == n;
        const glm::vec2 before = first ? glm::vec2(0.0f) : SegmentNormal(profile[i - 1], p);
        const glm::vec2 after = last ? glm::vec2(0.0f) : SegmentNormal(p, profile[i + 1]);
        if (first || last) {
            glm::vec2 normal = first ? after : before;
            // A pole looks straight along the axis, so the cap shades evenly.
            if (p.x == 0.0f && normal.y != 0.0f) {
                normal = glm::vec2(0.0f, normal.y > 0.0f ? 1.0f : -1.0f);
            }
            // A bend sharper than the crease angle has a smaller cosine: a cylinder's 90 degree
            // rim gives 0, below cos 35 = 0.819, and so gets two rings.
            rings.push_back({p, normal, vi});
        } else if (glm::dot(before, after) < creaseCos) {
            rings.push_back({p, before, vi});
            rings.push_back({p, after, vi});
        } else {
            const glm::vec2 sum = before + after;
            // Opposite normals sum to zero, which cannot be normalized.
            const glm::vec2 normal = glm::dot(sum, sum) > 0.0f ? glm::normalize(sum) : after;
            rings.push_back({p, normal, vi});
        }
    }
    // Rings with no normal come from repeated points; they add nothing.
    std::erase_if(rings, [](const ProfileRing& r) { return r.normal == glm::vec2(0.0f); });
    return rings;
}

} // namespace

// Each face has its own four corners, 24 in all, so that normals are not shared across edges. For
// size (2, 4, 6) the +y face is centred at (0, 2, 0) and reaches 1 along x and 3 along z.
std::shared_ptr<Mesh> MakeBox(glm::vec3 size) {
    const glm::vec3 h = size * 0.5f;
    MeshBuilder b;
    const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        const glm::vec3 n = axes[axis];
        const glm::vec3 u = axes[(axis + 1) % 3];
        const glm::vec3 w = axes[(axis + 2) % 3];
        for (float side : {1.0f, -1.0f}) {
            const glm::vec3 normal = n * side;
            const glm::vec3 centre = normal * h;
            const glm::vec3 du = u * h;
            const glm::vec3 dw = w * h;
            const uint32_t a = b.Add(centre - du - dw, normal, {0, 0});
            const uint32_t c1 = b.Add(centre + du - dw, normal, {1, 0});
            const uint32_t c2 = b.Add(centre + du + dw, normal, {1, 1});
            const uint32_t d = b.Add(centre - du + dw, normal, {0, 1});
            b.Quad(a, c1, c2, d);
        }
    }
    return b.Build();
}

std::shared_ptr<Mesh> MakePlane(glm::vec2 size) {
    const glm::vec2 h = size * 0.5f;
    MeshBuilder b;
    const glm::vec3 up(0, 1, 0);
    const uint32_t a = b.Add({-h.x, 0, -h.y}, up, {0, 0});
    const uint32_t c1 = b.Add({h.x, 0, -h.y}, up, {1, 0});
    const uint32_t c2 = b.Add({h.x, 0, h.y}, up, {1, 1});
    const uint32_t d = b.Add({-h.x, 0, h.y}, up, {0, 1});
    // In this order the corners wind towards -y; Triangle swaps them to match the upward normal.
    b.Quad(a, c1, c2, d);
    return b.Build();
}

std::shared_ptr<Mesh> MakeLathe(const std::vector<glm::vec2>& profile, int segments, float creaseDegrees) {
    const bool negative = std::any_of(profile.begin(), profile.end(), [](glm::vec2 p) { return p.x < 0.0f; });
    if (profile.size() < 2 || negative) {
        Log::Error("MakeLathe: a profile needs two or more points with radii of 0 or more");
        return std::make_shared<Mesh>();
    }
    segments = std::max(segments, 3);
    const std::vector<ProfileRing> rings = ProfileRings(profile, creaseDegrees);
    MeshBuilder b;
    // The seam column is stored twice, with u = 0 and u = 1; sharing it would run the whole
    // texture backwards across the last segment.
    const uint32_t columns = static_cast<uint32_t>(segments) + 1;
    for (const ProfileRing& ring : rings) {
        for (int s = 0; s <= segments; ++s) {
            const float u = static_cast<float>(s) / static_cast<float>(segments);
            const float angle = u * glm::two_pi<float>();
            const float sine = std::sin(angle);
            const float cosine = std::cos(angle);
            const glm::vec3 position(ring.point.x * sine, ring.point.y, ring.point.x * cosine);
            const glm::vec3 normal(ring.normal.x * sine, ring.normal.y, ring.normal.x * cosine);
            b.Add(position, normal, {u, ring.v});
        }
    }
    for (size_t r = 0; r + 1 < rings.size(); ++r) {
        // Two rings at one point only split the normals of a crease; there is no surface between them.
        if (rings[r].point == rings[r + 1].point) {
            continue;
        }
        // Vertices lie ring by ring: with 24 segments there are 25 columns, and ring 2 starts at
        // vertex 50.
        const uint32_t low = static_cast<uint32_t>(r) * columns;
        const uint32_t high = low + columns;
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            b.Quad(low + s, low + s + 1, high + s + 1, high + s);
        }
    }
    return b.Build();
}

std::shared_ptr<Mesh> MakeCylinder(float radius, float height, int segments) {
    const float h = height * 0.5f;
    // Both rims bend by 90 degrees, beyond the default crease angle, which keeps the caps flat.
    return MakeLathe({{0, -h}, {radius, -h}, {radius, h}, {0, h}}, segments);
}

std::shared_ptr<Mesh> MakeCone(float radius, float height, int segments) {
    const float h = height * 0.5f;
    return MakeLathe({{0, -h}, {radius, -h}, {0, h}}, segments);
}

std::shared_ptr<Mesh> MakeSphere(float radius, int segments, int rings) {
    rings = std::max(rings, 2);
    std::vector<glm::vec2> profile;
    for (int i = 0; i <= rings; ++i) {
        const float a = -glm::half_pi<float>() + glm::pi<float>() * static_cast<float>(i) / static_cast<float>(rings);
        // The poles get an exact 0: a rounded cosine could come out slightly negative, which
        // MakeLathe refuses, or miss the pole test in ProfileRings.
        profile.push_back({i == 0 || i == rings ? 0.0f : radius * std::cos(a), radius * std::sin(a)});
    }
    // Neighbouring segments bend by 180 / rings degrees, so at the default crease of 35 a sphere
    // of 5 rings (36 degrees) would show hard edges.
    return MakeLathe(profile, segments, 90.0f);
}

std::shared_ptr<Mesh> MakeCapsule(float radius, float height, int segments, int rings) {
    rings = std::max(rings, 1);
    // Half the straight part: height 3 and radius 0.5 give 1, so the caps centre on y = -1 and 1
    // and the poles lie at -1.5 and 1.5.
    const float straight = std::max(height - 2.0f * radius, 0.0f) * 0.5f;
    std::vector<glm::vec2> profile;
    // The bottom cap from its pole to the equator, then the top cap from the equator to its pole.
    for (int i = 0; i <= rings; ++i) {
        const float a = -glm::half_pi<float>() + glm::half_pi<float>() * static_cast<float>(i) / static_cast<float>(rings);
        profile.push_back({i == 0 ? 0.0f : radius * std::cos(a), radius * std::sin(a) - straight});
    }
    // With no straight part the two equators coincide, so the second is skipped; a repeated point
    // would split the normals there.
    for (int i = straight > 0.0f ? 0 : 1; i <= rings; ++i) {
        const float a = glm::half_pi<float>() * static_cast<float>(i) / static_cast<float>(rings);
        profile.push_back({i == rings ? 0.0f : radius * std::cos(a), radius * std::sin(a) + straight});
    }
    return MakeLathe(profile, segments, 90.0f);
}

} // namespace bl
