#pragma once

namespace bl {
class Scene;
}

namespace bl::content {

/// Builds the game scene.
void BuildGameScene(Scene& scene);

} // namespace bl::content
