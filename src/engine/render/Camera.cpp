/*
 * Builds the view and projection matrices from the object's transform, and keeps the camera in
 * RenderRegistry while it is enabled. ViewToWorld is the one place where shake is added;
 * ViewMatrix and ViewPosition both derive from it and so agree.
 */
#include "engine/render/Camera.h"

#include "engine/render/CameraShaker.h"
#include "engine/render/RenderRegistry.h"
#include "engine/scene/GameObject.h"

#include <glm/gtc/matrix_transform.hpp>

namespace bl {

// Covers a camera destroyed without OnDisable having run.
Camera::~Camera() { RenderRegistry<Camera>::Leave(this); }

void Camera::OnEnable() { RenderRegistry<Camera>::Join(this); }

void Camera::OnDisable() { RenderRegistry<Camera>::Leave(this); }

const std::vector<Camera*>& Camera::allCameras() { return RenderRegistry<Camera>::Active(); }

Camera* Camera::main() {
    for (Camera* camera : allCameras()) {
        if (camera->gameObject().CompareTag("MainCamera")) {
            return camera;
        }
    }
    return nullptr;
}

glm::vec3 Camera::position() const { return transform().position(); }

glm::mat4 Camera::ViewToWorld() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), transform().position()) * glm::mat4_cast(transform().rotation());
    if (const CameraShaker* shaker = gameObject().GetComponent<CameraShaker>();
        shaker != nullptr && shaker->isActiveAndEnabled()) {
        // Multiplying on the right applies the shake along the camera's own axes; moving before
        // turning keeps the shake's rotation from swinging the offset.
        m = glm::translate(m, shaker->positionOffset());
        m *= glm::mat4_cast(Transform::EulerToQuat(shaker->rotationOffset()));
    }
    return m;
}

glm::mat4 Camera::ViewMatrix() const { return glm::inverse(ViewToWorld()); }

glm::vec3 Camera::ViewPosition() const { return glm::vec3(ViewToWorld()[3]); }

glm::mat4 Camera::ProjectionMatrix(float aspect) const {
    // An aspect of zero, below zero or NaN becomes 1, since the projection divides by it.
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect > 0.0f ? aspect : 1.0f, nearClipPlane,
                                 farClipPlane);
}

} // namespace bl
