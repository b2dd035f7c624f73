#pragma once
// The `camera` trace record: which view the camera was placed in, with its position, field of view and
// the depth-of-field focus distance (null without a depth-of-field effect). GL-free.

#include <string_view>

namespace bl {

class Camera;
class DepthOfField;

/// Emits {view, position [x, y, z], fov, focus} when a trace sink is installed; does nothing otherwise.
void EmitCameraTrace(std::string_view view, const Camera& camera, const DepthOfField* depthOfField);

} // namespace bl
