// What the screen flow asks of the camera, the music, the logbook's screen and the rating prompt.
#include "engine/audio/AudioSource.h"
#include "engine/core/Trace.h"
#include "engine/render/Camera.h"
#include "engine/render/DepthOfField.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/services/RatingPrompt.h"
#include "engine/ui/BookView.h"
#include "game/GameController.h"
#include "game/GameManager.h"

#include <cmath>

namespace bl::game {
namespace {

// One camera setting with the focus that belongs to it. The name is used only in the trace.
struct CameraView {
    const char* name;
    glm::vec3 position;
    float fieldOfView;
    float focusDistance;
};
constexpr CameraView kMenuView{"menu", {9.5f, 1.6f, 62.0f}, 40.0f, 11.5f};
// Both views share x and y; the game's lies 58 units away along z, at 4 instead of 62, with a
// narrower field of view and a nearer focus.
constexpr CameraView kGameView{"game", {9.5f, 1.6f, 4.0f}, 32.5f, 6.75f};

// Position, field of view and focus are set together, since a focus left over from the other view
// would not suit the new distance. A missing camera or effect is passed over, and the trace then
// still reports the requested view.
void Place(Camera* camera, DepthOfField* depthOfField, const CameraView& view) {
    if (camera != nullptr) {
        camera->transform().SetPosition(view.position);
        camera->fieldOfView = view.fieldOfView;
    }
    if (depthOfField != nullptr) {
        depthOfField->focusDistance = view.focusDistance;
    }
    if (Trace::Enabled()) {
        Trace::Emit("camera", {{"view", view.name},
                               {"position", {view.position.x, view.position.y, view.position.z}},
                               {"fov", view.fieldOfView},
                               {"focus", view.focusDistance}});
    }
}

} // namespace

// A missing source or clip means silence rather than an error, so callers can pass a clip that may
// not be set.
void GameController::PlayOnce(Clip clip, float volume) {
    if (_audioSource != nullptr && clip != nullptr) {
        _audioSource->PlayOneShot(clip, volume);
    }
}

void GameController::PlayParticle(ParticleSystem* particle) {
    if (particle != nullptr) {
        particle->Play();
    }
}

// The track must exist, which ScreenTransition checks first. The duration is that of the screen's
// fade, so sound and picture end together.
TweenBuilder GameController::MenuMusicFade(float from, float to) {
    AudioSource& music = *menuTrackAudio;
    return Tweens::Float([&music] { return music.volume(); }, [&music](float v) { music.SetVolume(v); }, to,
                         _screenFadeDuration, music.gameObject().lifetime())
        .From(from);
}

void GameController::StopMenuMusic() {
    if (menuTrackAudio != nullptr) {
        menuTrackAudio->Stop();
    }
}

void GameController::PlayMenuMusic() {
    if (menuTrackAudio != nullptr) {
        // Leaving the menu has faded the volume to 0 and stopping does not raise it again, so it
        // must be set before playing.
        menuTrackAudio->SetVolume(0.8f);
        menuTrackAudio->Play();
    }
}

void GameController::ShowGameView() {
    Place(mainCamera, depthOfField, kGameView);
}

void GameController::ShowMenuView() {
    Place(mainCamera, depthOfField, kMenuView);
}

// Swaps the cameras and canvases and turns the book to the current level. Callers run it behind
// the black screen, after the index has its final value.
void GameController::OpenLogbookAtCurrentLevel() {
    if (mainCamera != nullptr) {
        mainCamera->gameObject().SetActive(false);
    }
    if (bookCamera != nullptr) {
        bookCamera->gameObject().SetActive(true);
    }
    gameCanvas->SetActive(false);
    bookCanvas->SetActive(true);
    const int32_t levelIndex = GameManager::Instance()->CurrentLevelIndex();
    // Two levels share a paper, counted from 1: indices 0 and 1 give paper 1, index 2 gives 1.5
    // rounded up to 2, and index 15 gives 8.
    const int paper = static_cast<int>(std::ceil(static_cast<float>(levelIndex + 1) * 0.5f));
    if (bookController != nullptr) {
        bookController->SetCurrentPaper(paper);
        bookController->UpdatePages();
    }
    // The texts and decorations are refreshed even without a book controller, so a score stored
    // since the last visit shows up.
    UpdateBookPages();
}

bool GameController::RatingPromptAllowed() {
    const bool allowed = services::RatingPrompt::Default().MayShowNow();
    return allowed;
}

// The service is told of the showing even when there is no canvas to display.
void GameController::ShowRatingPrompt() {
    services::RatingPrompt::Default().Show();
    if (ratingPromptCanvas != nullptr) {
        ratingPromptCanvas->SetActive(true);
    }
}

// The three buttons of the prompt end here and differ only in the answer they pass. Each of them
// closes the prompt, including the one for later.
void GameController::AnswerRatingPrompt(services::RatingAnswer answer) {
    services::RatingPrompt::Default().Answer(answer);
    if (ratingPromptCanvas != nullptr) {
        ratingPromptCanvas->SetActive(false);
    }
}

void GameController::RatingRateClicked() {
    AnswerRatingPrompt(services::RatingAnswer::Rate);
}

void GameController::RatingLaterClicked() {
    AnswerRatingPrompt(services::RatingAnswer::Later);
}

void GameController::RatingNoThanksClicked() {
    AnswerRatingPrompt(services::RatingAnswer::NoThanks);
}

} // namespace bl::game
