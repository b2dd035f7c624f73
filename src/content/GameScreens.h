#pragma once
// The canvases of the game scene: the menu, the game screen with the action buttons, the pause and
// result overlays, the end screen, the logbook's screen and the fade. Every object a controller refers
// to is named after the field that holds it.

#include <vector>

namespace bl {
class Button;
class GameObject;
class Image;
class RectTransform;
class Scene;
class Text;
} // namespace bl

namespace bl::content {

struct GameScreens {
    GameObject* menuCanvas = nullptr;
    GameObject* gameCanvas = nullptr;
    GameObject* gameOverCanvas = nullptr;
    GameObject* gamePauseCanvas = nullptr;
    GameObject* endCanvas = nullptr;
    GameObject* bookCanvas = nullptr;
    GameObject* sprites = nullptr;
    GameObject* spritesEnd = nullptr;
    Text* scoreText = nullptr;
    Text* levelText = nullptr;
    GameObject* fadeCanvas = nullptr;
    Image* fadeImage = nullptr;
    Image* paperImage = nullptr;
    GameObject* bottleBGsGo = nullptr;
    Image* bottle1Image = nullptr;
    Image* bottle2Image = nullptr;
    Image* bottle3Image = nullptr;
    Image* volmScoreImage = nullptr;
    GameObject* volmFailedImages = nullptr;
    Image* shineImage = nullptr;
    Text* paperLevelText = nullptr;
    Text* paperPercentText = nullptr;
    Text* paperScoreText = nullptr;
    GameObject* failedButtons = nullptr;
    GameObject* successButtons = nullptr;
    GameObject* howToWrapper = nullptr;
    GameObject* privacySettingsWrapper = nullptr;
    RectTransform* wineActionButton = nullptr;
    RectTransform* waterActionButton = nullptr;
};

/// Builds every canvas into `scene`; buttons call the scene's handlers by name.
GameScreens BuildGameScreens(Scene& scene);

} // namespace bl::content
