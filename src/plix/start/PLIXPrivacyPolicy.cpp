/*
 * Each answer is stored before its routine starts, so it is on record by the time the scene
 * changes or the application quits. A missing singleton only skips its own store; the routine
 * still runs.
 */
#include "plix/start/PLIXPrivacyPolicy.h"

#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Image.h"
#include "engine/ui/Toggle.h"
#include "plix/singletons/PLIXAnalyticsController.h"
#include "plix/singletons/PLIXPrivacySettings.h"

namespace bl::plix {

void PLIXPrivacyPolicy::AcceptButtonClicked() {
    if (PLIXPrivacySettings* privacy = PLIXPrivacySettings::Instance()) {
        privacy->SetPrivacyPolicyAccepted(true);
    }
    if (PLIXAnalyticsController* analytics = PLIXAnalyticsController::Instance()) {
        // Without a toggle the choice is stored as no opt-in.
        analytics->SetAnalyticsOptIn(analyticsOptInToggle != nullptr && analyticsOptInToggle->isOn());
    }
    StartRoutine(StartGame());
}

Routine PLIXPrivacyPolicy::StartGame() {
    const float duration = timeToStart;
    float t = 0.0f;
    while (t < duration) {
        if (fadeInImage != nullptr) {
            glm::vec4 color = fadeInImage->color();
            // Alpha grows linearly with elapsed time: 0.5 s into a 2 s fade gives 0.25. A duration
            // of zero skips the loop, so it is never divided by.
            color.a = (1.0f / duration) * t;
            fadeInImage->SetColor(color);
        }
        co_await WaitForFrame{};
        t += Time::deltaTime();
    }
    Engine::Current().LoadScene(sceneNameToLoad);
}

void PLIXPrivacyPolicy::QuitButtonClicked() {
    if (PLIXPrivacySettings* privacy = PLIXPrivacySettings::Instance()) {
        privacy->SetPrivacyPolicyAccepted(false);
    }
    StartRoutine(QuitGame());
}

Routine PLIXPrivacyPolicy::QuitGame() {
    co_await WaitForSecondsRealtime{kQuitDelaySeconds};
    Application::Quit();
}

} // namespace bl::plix
