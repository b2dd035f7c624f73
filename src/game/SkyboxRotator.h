#pragma once
// Turns the sky slowly: every frame adds scaled frame time × rotationSpeed × rotationDirection degrees to
// the sky material's "_Rotation". The value is never wrapped, and the change is made on the shared sky
// material itself, so the sky stands still while the game is paused, and while the reduced-motion switch
// is on.

#include "engine/scene/Component.h"

#include <cstdint>
#include <memory>

namespace bl {
class SkyMaterial;
}

namespace bl::game {

class SkyboxRotator : public Component {
public:
    /// Degrees per second.
    float rotationSpeed = 1.0f;
    /// 1 turns one way, -1 the other.
    int32_t rotationDirection = 1;
    /// The scene's sky material, taken at start.
    std::shared_ptr<SkyMaterial> skyboxMaterial;

    void Start() override;
    void Update() override;
};

} // namespace bl::game
