/*
 * Checks and stores a mesh's geometry, then derives its bounds and raises its version. Both the
 * filling constructor and later changes go through SetGeometry.
 */
#include "engine/render/Mesh.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <string>

namespace bl {

Mesh::Mesh(std::vector<Vertex> vertices, std::vector<uint32_t> indices) {
    SetGeometry(std::move(vertices), std::move(indices));
}

void Mesh::SetGeometry(std::vector<Vertex> vertices, std::vector<uint32_t> indices) {
    const bool badCount = indices.size() % 3 != 0;
    const bool badIndex = std::any_of(indices.begin(), indices.end(),
                                      [&](uint32_t i) { return i >= vertices.size(); });
    if (badCount || badIndex) {
        Log::Error("Mesh: refused geometry with " + std::to_string(indices.size()) + " indices over " +
                   std::to_string(vertices.size()) + " vertices; the mesh is empty");
        vertices.clear();
        indices.clear();
    }
    _vertices = std::move(vertices);
    _indices = std::move(indices);
    _bounds = {};
    if (!_vertices.empty()) {
        // Starts from a real vertex: from zero, a mesh spanning x 2 to 5 would get bounds of 0 to
        // 5.
        _bounds.min = _bounds.max = _vertices.front().position;
        for (const Vertex& v : _vertices) {
            _bounds.min = glm::min(_bounds.min, v.position);
            _bounds.max = glm::max(_bounds.max, v.position);
        }
    }
    // Raised for refused geometry too, since the mesh has then become empty.
    ++_version;
}

} // namespace bl
