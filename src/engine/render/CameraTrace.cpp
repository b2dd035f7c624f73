/*
 * Gathers camera values and an optional focus distance into one JSON record for the trace,
 * returning before any of it is built when tracing is off.
 */
#include "engine/render/CameraTrace.h"

#include "engine/core/Trace.h"
#include "engine/render/Camera.h"
#include "engine/render/DepthOfField.h"

namespace bl {

void EmitCameraTrace(std::string_view view, const Camera& camera, const DepthOfField* depthOfField) {
    if (!Trace::Enabled()) {
        return;
    }
    const glm::vec3 p = camera.position();
    nlohmann::json fields = {{"view", std::string(view)},
                             {"position", {p.x, p.y, p.z}},
                             {"fov", camera.fieldOfView},
                             {"focus", nullptr}};
    // Without the effect the key stays present as null.
    if (depthOfField != nullptr) {
        fields["focus"] = depthOfField->focusDistance;
    }
    Trace::Emit("camera", std::move(fields));
}

} // namespace bl
