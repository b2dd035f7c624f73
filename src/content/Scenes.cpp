/*
 * Ties each scene name to the function that builds it, so that the engine can load scenes by name.
 */
#include "content/Scenes.h"

#include "content/GameScene.h"
#include "content/StartScenes.h"

#include "engine/scene/Engine.h"

namespace bl::content {

void RegisterScenes(Engine& engine) {
    engine.RegisterScene(kPreloaderScene, BuildPreloaderScene);
    engine.RegisterScene(kPrivacyScene, BuildPrivacyScene);
    engine.RegisterScene(kGameScene, BuildGameScene);
}

} // namespace bl::content
