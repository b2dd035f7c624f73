#include "content/Scenes.h"

#include "engine/scene/Engine.h"

namespace bl::content {

void RegisterScenes(Engine& engine) {
    engine.RegisterScene(kPreloaderScene, [](Scene& scene) { scene.CreateObject("Main Camera"); });
    engine.RegisterScene(kPrivacyScene, [](Scene& scene) { scene.CreateObject("Main Camera"); });
    engine.RegisterScene(kGameScene, [](Scene& scene) { scene.CreateObject("Main Camera"); });
}

} // namespace bl::content
