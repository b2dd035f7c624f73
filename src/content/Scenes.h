#pragma once
// The game's scenes as data: every scene is a builder registered with the engine by name.

namespace bl {
class Engine;
}

namespace bl::content {

inline constexpr const char* kPreloaderScene = "Preloader";
inline constexpr const char* kPrivacyScene = "PrivacyPolicy";
inline constexpr const char* kGameScene = "Game";

/// Registers the start scene, the privacy-policy scene and the game scene.
void RegisterScenes(Engine& engine);

} // namespace bl::content
