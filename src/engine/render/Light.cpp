/*
 * Keeps the registry of active lights in step with enabling, disabling and destruction; leaving
 * twice does nothing.
 */
#include "engine/render/Light.h"

#include "engine/render/RenderRegistry.h"

namespace bl {

Light::~Light() { RenderRegistry<Light>::Leave(this); }

void Light::OnEnable() { RenderRegistry<Light>::Join(this); }

void Light::OnDisable() { RenderRegistry<Light>::Leave(this); }

const std::vector<Light*>& Light::Active() { return RenderRegistry<Light>::Active(); }

} // namespace bl
