/*
 * Chains three routines: FadeOut starts LoadScene when it ends, and LoadScene waits for FadeIn
 * before it releases the new scene. Start settles the scene name first, because FadeOut hands it
 * on. Without an overlay image the fades still take their time.
 */
#include "plix/start/PLIXSceneLoader.h"

#include "engine/core/Time.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Image.h"
#include "plix/singletons/PLIXPrivacySettings.h"

namespace bl::plix {

void PLIXSceneLoader::Start() {
    const PLIXPrivacySettings* privacy = PLIXPrivacySettings::Instance();
    if (privacy != nullptr && privacy->PrivacyPolicyAccepted()) {
        sceneNameToLoad = sceneNameToLoadPrivacyAccepted;
    }
    StartRoutine(FadeOut());
}

void PLIXSceneLoader::SetAlpha(float alpha) {
    if (fadeImage == nullptr) {
        return;
    }
    glm::vec4 color = fadeImage->color();
    color.a = alpha;
    fadeImage->SetColor(color);
}

Routine PLIXSceneLoader::FadeOut() {
    const float duration = fadeOutInTime;
    float t = 0.0f;
    while (t < duration) {
        SetAlpha(1.0f - (1.0f / duration) * t);
        co_await WaitForFrame{};
        t += Time::deltaTime();
    }
    // The loop ends before it draws the final step: in a 2 s fade with frames at 1.5 s and 2.1 s,
    // the last alpha drawn is 0.25.
    SetAlpha(0.0f);
    StartRoutine(LoadScene(sceneNameToLoad));
}

Routine PLIXSceneLoader::LoadScene(std::string sceneName) {
    const std::shared_ptr<AsyncOperation> operation = Engine::Current().LoadSceneAsync(sceneName);
    if (operation == nullptr) {
        // The engine has said which name it does not know.
        co_return;
    }
    operation->allowSceneActivation = false;
    while (!operation->isDone) {
        // With activation held back, 0.9 counts as loaded. The flag test lets the hold and the
        // closing fade run once, even if isDone takes more frames to turn true.
        if (operation->progress >= 0.9f && !operation->allowSceneActivation) {
            co_await WaitForSeconds{minShowTime};
            co_await StartRoutine(FadeIn());
            operation->allowSceneActivation = true;
        }
        co_await WaitForFrame{};
    }
}

Routine PLIXSceneLoader::FadeIn() {
    const float duration = fadeOutInTime;
    float t = 0.0f;
    while (t < duration) {
        SetAlpha((1.0f / duration) * t);
        co_await WaitForFrame{};
        t += Time::deltaTime();
    }
    SetAlpha(1.0f);
}

} // namespace bl::plix
