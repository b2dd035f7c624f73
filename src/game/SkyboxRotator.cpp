/*
 * Advances the sky material's angle by a step scaled to the frame time, using the material that
 * Start fetches.
 */
#include "game/SkyboxRotator.h"

#include "engine/core/Time.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/SkyMaterial.h"
#include "game/ReducedMotion.h"

namespace bl::game {

void SkyboxRotator::Start() { skyboxMaterial = RenderSettings::skybox(); }

void SkyboxRotator::Update() {
    // A scene without a sky has nothing to turn.
    if (skyboxMaterial == nullptr || ReducedMotion()) {
        return;
    }
    // With speed 2, direction -1 and a frame of 0.5 s, the angle drops by 1.
    const float rotation = skyboxMaterial->GetFloat("_Rotation");
    skyboxMaterial->SetFloat("_Rotation",
                             rotation + Time::deltaTime() * (rotationSpeed * static_cast<float>(rotationDirection)));
}

} // namespace bl::game
