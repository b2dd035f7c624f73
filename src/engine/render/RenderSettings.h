#pragma once
// The scene's lighting environment: its sky material, the ambient light (a colour from above and one
// from below) and distance fog. A scene's builder sets them; they hold until the next builder changes
// them. GL-free. Main thread only.

#include "engine/render/SkyMaterial.h"

#include <glm/glm.hpp>
#include <memory>

namespace bl {

struct FogSettings {
    bool enabled = false;
    glm::vec3 color{0.5f};
    /// World distances from the camera where fog begins and where it is complete.
    float start = 20.0f;
    float end = 120.0f;
};

class RenderSettings {
public:
    /// The scene's current sky material, or nullptr (cameras that clear to the sky then clear to black).
    static const std::shared_ptr<SkyMaterial>& skybox() { return s_skybox; }
    static void SetSkybox(std::shared_ptr<SkyMaterial> sky) { s_skybox = std::move(sky); }

    static glm::vec3 ambientSkyColor() { return s_ambientSky; }
    static glm::vec3 ambientGroundColor() { return s_ambientGround; }
    static void SetAmbient(glm::vec3 sky, glm::vec3 ground) {
        s_ambientSky = sky;
        s_ambientGround = ground;
    }

    static const FogSettings& fog() { return s_fog; }
    static void SetFog(const FogSettings& fog) { s_fog = fog; }

    /// Back to no sky, a dim neutral ambient and no fog.
    static void Reset();

private:
    static inline std::shared_ptr<SkyMaterial> s_skybox;
    static inline glm::vec3 s_ambientSky{0.35f, 0.33f, 0.32f};
    static inline glm::vec3 s_ambientGround{0.15f, 0.13f, 0.12f};
    static inline FogSettings s_fog;
};

} // namespace bl
