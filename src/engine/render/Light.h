#pragma once
// A light. A directional light shines along its object's forward (+z) from infinitely far; a point
// light shines from its object's position and fades to nothing at `range`. The renderer uses the first
// two directional lights and the four point lights nearest to the camera. GL-free.

#include "engine/scene/Component.h"

#include <glm/glm.hpp>
#include <vector>

namespace bl {

enum class LightType { Directional, Point };

class Light : public Component {
public:
    ~Light() override;

    LightType type = LightType::Directional;
    /// A warm white by default.
    glm::vec3 color{1.0f, 0.9f, 0.75f};
    float intensity = 1.0f;
    /// World units; point lights only.
    float range = 10.0f;

    static const std::vector<Light*>& Active();

    void OnEnable() override;
    void OnDisable() override;
};

} // namespace bl
