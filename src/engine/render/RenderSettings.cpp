/*
 * Puts the shared lighting state back to its starting values.
 */
#include "engine/render/RenderSettings.h"

namespace bl {

void RenderSettings::Reset() {
    s_skybox.reset();
    s_ambientSky = {0.35f, 0.33f, 0.32f};
    s_ambientGround = {0.15f, 0.13f, 0.12f};
    s_fog = {};
}

} // namespace bl
