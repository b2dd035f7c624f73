#pragma once
// A camera: where the view is seen from (its object's transform: +z forward, +y up) and how it projects.
// Every active camera draws into the render target, lowest `depth` first. A CameraShaker on the same
// object shakes the view without moving the transform. GL-free.

#include "engine/scene/Component.h"

#include <glm/glm.hpp>
#include <vector>

namespace bl {

enum class CameraClear { Skybox, SolidColor, DepthOnly };

class Camera : public Component {
public:
    ~Camera() override;

    /// Vertical field of view in degrees, in (0, 180).
    float fieldOfView = 60.0f;
    /// Near and far clipping distances in world units, 0 < near < far.
    float nearClipPlane = 0.1f;
    float farClipPlane = 500.0f;
    CameraClear clearFlags = CameraClear::Skybox;
    /// The clear colour with CameraClear::SolidColor.
    glm::vec4 backgroundColor{0.1f, 0.1f, 0.12f, 1.0f};
    /// Drawing order among cameras: lower first.
    float depth = 0.0f;

    /// The first active camera whose object is tagged "MainCamera", or nullptr.
    static Camera* main();
    /// Every camera that is active and enabled now.
    static const std::vector<Camera*>& allCameras();

    /// World position of the camera (the transform's, without shake).
    glm::vec3 position() const;
    /// World to view space, shake included; the view looks along +z.
    glm::mat4 ViewMatrix() const;
    /// View to clip space for a target of `aspect` = width / height.
    glm::mat4 ProjectionMatrix(float aspect) const;
    /// The view's world position, shake included.
    glm::vec3 ViewPosition() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    glm::mat4 ViewToWorld() const;
};

} // namespace bl
