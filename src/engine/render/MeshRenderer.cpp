/*
 * Lists a mesh renderer while it is enabled; the destructor leaves as well, so no dangling pointer
 * stays in the registry.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/render/RenderRegistry.h"

namespace bl {

MeshRenderer::~MeshRenderer() { RenderRegistry<MeshRenderer>::Leave(this); }

const std::vector<MeshRenderer*>& MeshRenderer::Active() { return RenderRegistry<MeshRenderer>::Active(); }

void MeshRenderer::OnEnable() { RenderRegistry<MeshRenderer>::Join(this); }

void MeshRenderer::OnDisable() { RenderRegistry<MeshRenderer>::Leave(this); }

} // namespace bl
