// Moving between screens: the fade to black, the switch behind it and the fade back, and the handlers
// of the menu, result, pause and end screens that use it.
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "game/ActionButtonTweenController.h"
#include "game/GameController.h"
#include "game/GameManager.h"
#include "game/ReplayRecorder.h"

namespace bl::game {
namespace {

using State = GameManager::GameState;

// Both ends of the fade are black and differ only in alpha, so the picture darkens without passing
// through another colour.
constexpr glm::vec4 kTransparentBlack{0.0f, 0.0f, 0.0f, 0.0f};
constexpr glm::vec4 kBlack{0.0f, 0.0f, 0.0f, 1.0f};
// Equal to the volume PlayMenuMusic sets. If the two differed, the music would jump at the start
// of the fade.
constexpr float kMenuMusicVolume = 0.8f;

void StopChoreography(GameController& gc) {
    if (gc.actionButtonTweenController != nullptr) {
        gc.actionButtonTweenController->StopSequences();
    }
}

// The press of a handler that leaves a level: the level is over and the buttons stop.
void EndLevelAtPress(GameController& gc) {
    // The state stays GAMEOVER while the screen darkens, until ClearLevelAtSwitch sets it to NONE
    // behind the black.
    GameManager::Instance()->gameState = State::GAMEOVER;
    StopChoreography(gc);
}

// The switch of a handler that leaves a level: it is cleared, and its index stored again unchanged.
void ClearLevelAtSwitch(GameController& gc) {
    gc.CleanUp();
    GameManager& gm = *GameManager::Instance();
    gm.gameState = State::NONE;
    gm.SetCurrentLevelIndex(gm.CurrentLevelIndex());
}

} // namespace

// The starting colour is given explicitly, so the fade does not depend on what an earlier one left
// behind. The tween is tied to the lifetime of the image's object, because its functions hold a
// reference to the image.
TweenBuilder GameController::FadeImageTo(glm::vec4 from, glm::vec4 to) {
    Image& image = *fadeImage;
    return Tweens::Vec4([&image] { return image.color(); }, [&image](glm::vec4 c) { image.SetColor(c); }, to,
                        _screenFadeDuration, image.gameObject().lifetime())
        .From(from);
}

// Fades to black, runs atSwitch, holds the black for one more fade length, fades back and then
// runs atFinish, three fade lengths in all. Visible changes belong in atSwitch, where they are
// covered; atFinish may be null.
void GameController::ScreenTransition(bool leavingMenu, std::function<void()> atSwitch,
                                      std::function<void()> atFinish) {
    // A level may start at its end: a recorded run begins with this press.
    replays::TransitionStarted();
    fadeCanvas->SetActive(true);
    Sequence sequence = Sequence::Create();
    if (leavingMenu) {
        sequence.Group(FadeImageTo(kTransparentBlack, kBlack));
        // MenuMusicFade uses the track without checking it, so the check has to be made here.
        // Being grouped, the music fades at the same time as the picture.
        if (menuTrackAudio != nullptr) {
            sequence.Group(MenuMusicFade(kMenuMusicVolume, 0.0f));
        }
    } else {
        sequence.Chain(FadeImageTo(kTransparentBlack, kBlack));
    }
    sequence.ChainCallback(std::move(atSwitch));
    // The black is held a little longer, so the new screen is not uncovered in the same moment it
    // is set up.
    sequence.ChainDelay(_screenFadeDuration);
    sequence.Chain(FadeImageTo(kBlack, kTransparentBlack));
    sequence.ChainCallback([this, finish = std::move(atFinish)] {
        // The canvas is hidden before the finish callback runs; the other way round, a transition
        // started by that callback would lose its canvas at once.
        fadeCanvas->SetActive(false);
        if (finish) {
            finish();
        }
    });
    sequence.Start();
}

// Meant to run behind the black. It hides the menu with any panel open over it and shows the
// game's canvas; BookCloseButtonClicked brings the menu back.
void GameController::LeaveMenuForGame() {
    ShowGameView();
    StopMenuMusic();
    howToWrapper->SetActive(false);
    privacySettingsWrapper->SetActive(false);
    if (controlsWrapper != nullptr) {
        controlsWrapper->SetActive(false);
    }
    menuCanvas->SetActive(false);
    worldObjects->SetActive(false);
    gameCanvas->SetActive(true);
}

// Reads the index only when called, so each switch that leads here has to store the wanted level
// first.
void GameController::StartCurrentLevel() {
    InitLevel(GameManager::Instance()->CurrentLevelIndex());
}

void GameController::StartGameClicked() {
    ScreenTransition(
        true,
        [this] {
            CleanUp();
            GameManager::Instance()->gameState = State::NONE;
            GameManager::Instance()->SetCurrentLevelIndex(0);
            LeaveMenuForGame();
        },
        [this] { StartCurrentLevel(); });
}

void GameController::ContinueGameClicked() {
    ScreenTransition(
        true,
        [this] {
            CleanUp();
            GameManager& gm = *GameManager::Instance();
            gm.gameState = State::NONE;
            // Continuing goes to the furthest unlocked level, not to the one played last.
            gm.SetCurrentLevelIndex(gm.UnlockedLevelIndex());
            LeaveMenuForGame();
        },
        [this] { StartCurrentLevel(); });
}

// Counts the presses that leave a level and tells whether an interruption is due. If none is due
// it may show the rating prompt instead, provided the caller allows it.
bool GameController::TakeInterruptionSlot(bool mayAskForRating) {
    _interruptionCounter += 1;
    const int32_t levelIndex = GameManager::Instance()->CurrentLevelIndex();
    // All three must hold: the timer has gone below zero, this is at least the second counted
    // press, and it is not the last level, index 15.
    const bool due = _interruptionTimer < 0.0f && _interruptionCounter >= 2 && levelIndex != 15;
    if (due) {
        Time::SetTimeScale(1.0f);
        // Both conditions start over, so the next slot needs the timer to run down from 120 and
        // two more presses.
        _interruptionTimer = 120.0f;
        _interruptionCounter = 0;
        return true;
    }
    // Indices 2 to 5 are the third to sixth levels. The cheap tests come first, so the prompt
    // service is asked only within that range, and _ratingBanner keeps the prompt from being shown
    // again.
    if (mayAskForRating && levelIndex >= 2 && levelIndex <= 5 && RatingPromptAllowed() && !_ratingBanner) {
        ShowRatingPrompt();
        _ratingBanner = true;
    }
    // When the press comes from the pause screen, time returns to normal speed before the
    // transition starts.
    if (gamePauseCanvas->activeSelf()) {
        Time::SetTimeScale(1.0f);
    }
    return false;
}

void GameController::NextButtonClicked() {
    TakeInterruptionSlot(false);
    GameManager& gm = *GameManager::Instance();
    // Index 14 still leads on to 15; from 15 there is no next level and the end screen follows
    // instead.
    if (gm.CurrentLevelIndex() < 15) {
        ScreenTransition(
            false,
            [this] {
                CleanUp();
                GameManager& g = *GameManager::Instance();
                g.gameState = State::NONE;
                g.SetCurrentLevelIndex(g.CurrentLevelIndex() + 1);
            },
            [this] { StartCurrentLevel(); });
        return;
    }
    StopChoreography(*this);
    ScreenTransition(
        false,
        [this] {
            // The level's sprites are exchanged for those of the end screen; EndCloseButtonClicked
            // changes them back.
            sprites->SetActive(false);
            spritesEnd->SetActive(true);
            gameCanvas->SetActive(false);
            gameOverCanvas->SetActive(false);
            endCanvas->SetActive(true);
            CleanUp();
            GameManager::Instance()->gameState = State::NONE;
        },
        nullptr);
}

// The index is kept through the switch, so StartCurrentLevel begins the same level again.
void GameController::RestartButtonClicked() {
    TakeInterruptionSlot(false);
    EndLevelAtPress(*this);
    ScreenTransition(
        false, [this] { ClearLevelAtSwitch(*this); }, [this] { StartCurrentLevel(); });
}

void GameController::CloseButtonClicked() {
    // Of the three handlers that take a slot, this is the one that may bring up the rating prompt.
    TakeInterruptionSlot(true);
    EndLevelAtPress(*this);
    ScreenTransition(
        false,
        [this] {
            ClearLevelAtSwitch(*this);
            OpenLogbookAtCurrentLevel();
        },
        nullptr);
}

void GameController::EndCloseButtonClicked() {
    EndLevelAtPress(*this);
    // This handler takes no interruption slot, so it has to restore the time scale itself.
    if (gamePauseCanvas->activeSelf()) {
        Time::SetTimeScale(1.0f);
    }
    ScreenTransition(
        false,
        [this] {
            ClearLevelAtSwitch(*this);
            sprites->SetActive(true);
            spritesEnd->SetActive(false);
            endCanvas->SetActive(false);
            // The index is still that of the last level, so the book opens at its final pages.
            OpenLogbookAtCurrentLevel();
        },
        nullptr);
}

} // namespace bl::game
