#pragma once
// Draws a mesh with a material at its object's transform. Renderers that share their mesh (and whether
// their material is glass) are drawn together in one instanced draw, whatever their materials. Nothing is
// drawn without a mesh or a material. GL-free.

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
};

} // namespace bl
