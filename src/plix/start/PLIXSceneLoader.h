#pragma once
// The start scene's loader. Before its first frame it picks the next scene (the privacy-policy scene
// until the policy is accepted, the game scene afterwards), clears the full-screen overlay over
// fadeOutInTime, loads the scene in the background with its activation held back, holds minShowTime
// once it has loaded, darkens the overlay again and only then lets the scene activate. All waits are
// game time. Only the overlay colour's alpha changes. Main thread only.

#include "engine/scene/Component.h"

#include <string>

namespace bl {
class Image;
}

namespace bl::plix {

class PLIXSceneLoader : public Component {
public:
    /// Loaded while the privacy policy is not accepted; replaced at start once it is.
    std::string sceneNameToLoad;
    std::string sceneNameToLoadPrivacyAccepted;
    /// Seconds of each of the two overlay fades.
    float fadeOutInTime = 2.0f;
    /// Seconds between the end of loading and the closing fade.
    float minShowTime = 2.0f;
    Image* fadeImage = nullptr;

    void Start() override;

private:
    Routine FadeOut();
    Routine LoadScene(std::string sceneName);
    Routine FadeIn();
    void SetAlpha(float alpha);
};

} // namespace bl::plix
