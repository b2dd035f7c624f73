#pragma once
// The privacy-policy scene's two answers. Accept stores the acceptance and the analytics choice (the
// toggle as it stands at the press), darkens the overlay over timeToStart seconds of game time and loads
// sceneNameToLoad. Quit stores the refusal and quits after 0.5 s of real time. Each press repeats its
// steps. Main thread only.

#include "engine/scene/Component.h"

#include <string>

namespace bl {
class Image;
class Toggle;
} // namespace bl

namespace bl::plix {

class PLIXPrivacyPolicy : public Component {
public:
    std::string sceneNameToLoad = "Preloader";
    /// Seconds of the closing fade after acceptance.
    float timeToStart = 1.0f;
    Toggle* analyticsOptInToggle = nullptr;
    Image* fadeInImage = nullptr;

    void AcceptButtonClicked();
    void QuitButtonClicked();

    /// Real seconds between the quit press and quitting.
    static constexpr float kQuitDelaySeconds = 0.5f;

private:
    Routine StartGame();
    Routine QuitGame();
};

} // namespace bl::plix
