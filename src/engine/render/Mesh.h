#pragma once
// A triangle mesh kept on the CPU: vertices (position, normal, texture coordinate) and triangle
// indices. Triangles wind so that cross(b - a, c - a) points out of the surface. The renderer uploads
// the mesh when it first draws it, again after SetGeometry, and again after a context loss, so the CPU
// copy is always the truth. GL-free. Main thread only.

#include "engine/render/GpuSlot.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace bl {

struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec2 uv{0.0f};
};

/// An axis-aligned box in the mesh's own space.
struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 extents() const { return (max - min) * 0.5f; }
};

class Mesh {
public:
    Mesh() = default;
    Mesh(std::vector<Vertex> vertices, std::vector<uint32_t> indices);
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    const std::vector<Vertex>& vertices() const { return _vertices; }
    const std::vector<uint32_t>& indices() const { return _indices; }
    int vertexCount() const { return static_cast<int>(_vertices.size()); }
    int triangleCount() const { return static_cast<int>(_indices.size() / 3); }
    const Bounds& bounds() const { return _bounds; }

    /// Replaces the geometry; indices must name existing vertices, three per triangle (checked: a bad
    /// index list is logged and the mesh becomes empty).
    void SetGeometry(std::vector<Vertex> vertices, std::vector<uint32_t> indices);
    /// Grows with every change of the geometry.
    uint64_t version() const { return _version; }

    /// The GL objects of this mesh; renderer only.
    GpuSlot& gpu() const { return _gpu; }

private:
    std::vector<Vertex> _vertices;
    std::vector<uint32_t> _indices;
    Bounds _bounds;
    uint64_t _version = 0;
    mutable GpuSlot _gpu{GpuSlotKind::Mesh};
};

} // namespace bl
