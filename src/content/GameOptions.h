#pragma once
// The options on the menu: the music, sound, vibration and reduced-motion switches, the how-to-play,
// privacy settings and controls buttons and their panels, the resolution button with the size in use, and
// the achievements and leaderboard buttons. Every object a controller refers to is named after the field that holds it.

#include <memory>
#include <vector>

namespace bl {
class Button;
class GameObject;
class Image;
class Scene;
class Sprite;
class Text;
class Toggle;
} // namespace bl

namespace bl::game {
class ControlsPanel;
} // namespace bl::game

namespace bl::content {

struct GameOptions {
    Image* toggleMusicImage = nullptr;
    std::vector<std::shared_ptr<const Sprite>> toggleMusicSprites;
    Image* toggleAudioImage = nullptr;
    std::vector<std::shared_ptr<const Sprite>> toggleAudioSprites;
    Image* toggleHapticsImage = nullptr;
    std::vector<std::shared_ptr<const Sprite>> toggleHapticsSprites;
    Image* toggleReducedMotionImage = nullptr;
    std::vector<std::shared_ptr<const Sprite>> toggleReducedMotionSprites;
    GameObject* controlsWrapper = nullptr;
    game::ControlsPanel* controlsPanel = nullptr;
    Toggle* analyticsOptInToggle = nullptr;
    Button* deleteDataButton = nullptr;
    Image* deleteDataImage = nullptr;
    Text* resolutionText = nullptr;
};

/// Builds the options into the menu and fills its two (empty) panels; the controls panel is built here
/// too, inactive, as `controlsWrapper`. The controls call the scene's handlers by name; the analytics
/// toggle calls `ToggleAnalyticsOptIn` with 1 or 0.
GameOptions BuildGameOptions(Scene& scene, GameObject& menuCanvas, GameObject& howToWrapper,
                             GameObject& privacySettingsWrapper);

/// The modal rating prompt, a canvas over every screen but the fade, inactive until the game asks; its
/// buttons call `RatingRateClicked`, `RatingLaterClicked` and `RatingNoThanksClicked`.
GameObject& BuildRatingPrompt(Scene& scene);

} // namespace bl::content
