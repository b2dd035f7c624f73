#pragma once
// Draws a mesh with a material at its object's transform. Renderers that share their mesh (and whether
// their material is glass) are drawn together in one instanced draw, whatever their materials. Nothing is
// drawn without a mesh or a material. GL-free.

#include "engine/render/Frustum.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Component.h"

#include <memory>
#include <vector>

namespace bl {

class MeshRenderer : public Component {
public:
    MeshRenderer() = default;
    MeshRenderer(std::shared_ptr<Mesh> mesh_, std::shared_ptr<Material> material_)
        : mesh(std::move(mesh_)), material(std::move(material_)) {}
    ~MeshRenderer() override;

    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;

    /// Every renderer that is active and enabled now.
    static const std::vector<MeshRenderer*>& Active();

    void OnEnable() override;
    void OnDisable() override;

    /// What the renderer works out from the world matrix and the mesh's bounds, kept while neither
    /// changes (most of a scene stands still). Renderer only.
    struct Placement {
        const Transform* transform = nullptr;
        uint64_t worldVersion = 0;
        const Mesh* mesh = nullptr;
        uint64_t meshVersion = 0;
        glm::mat4 model{1.0f};
        /// The normal matrix's columns (the inverse transpose of the model's linear part).
        glm::vec3 normal[3]{};
        BoundingSphere bounds;
        /// Scaled to nothing on some axis: it covers no pixel (and has no normals).
        bool flat = false;
        /// Where the piece stood in the sorted draw list of each of the frame's first cameras, and the
        /// frame that was: the next frame's sort starts from that order.
        static constexpr int kRankedCameras = 4;
        uint32_t rank[kRankedCameras]{};
        uint64_t rankedFrame[kRankedCameras]{};
    };
    mutable Placement placement;
};

} // namespace bl
