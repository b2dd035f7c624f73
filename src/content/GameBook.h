#pragma once
// The logbook's screen: the open book with one page per level (its level, best percentage, rank, a row
// of decorations and a play button), the close button, and the logbook's camera. Every object a
// controller refers to is named after the field that holds it: `bookPagePercentTexts[0]`,
// `bookPageObjecs[0]` with its decorations `bookPageObjecs[0]/0` to `/7`.

#include <vector>

namespace bl {
class BookView;
class Camera;
class GameObject;
class Scene;
class Text;
} // namespace bl

namespace bl::content {

inline constexpr int kBookPageCount = 16;

struct GameBook {
    BookView* bookController = nullptr;
    Camera* bookCamera = nullptr;
    std::vector<Text*> bookPagePercentTexts;
    std::vector<Text*> bookPageScoreTexts;
    std::vector<GameObject*> bookPageObjecs;
};

/// Builds the book into `bookCanvas`; page n's play button calls the scene's handler
/// `BookPlayOrRestartButtonClicked` with n − 1, the close button `BookCloseButtonClicked`.
GameBook BuildGameBook(Scene& scene, GameObject& bookCanvas);

} // namespace bl::content
