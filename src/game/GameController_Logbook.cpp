// The logbook: its pages filled from the stored scores, and the ways into it from the menu and out of it
// to a level or back to the menu.
#include "engine/core/Language.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Text.h"
#include "game/ActionButtonTweenController.h"
#include "game/GameController.h"
#include "game/GameManager.h"

#include <algorithm>
#include <span>
#include <string>

namespace bl::game {
namespace {

using State = GameManager::GameState;

// UpdateBookPages fills at most this many pages, even when the lists of page widgets are longer.
constexpr int kLevelCount = 16;
// The decorations a played page shows by its rank, by child position; 6 shows with any score.
constexpr int kTipsyDecorations[] = {0, 1};
// The lower three ranks build on each other: 50 to 74 shows children 0 and 1, 75 to 89 adds child
// 2, and 90 to 99 adds child 3.
constexpr int kHammeredDecorations[] = {0, 1, 2};
constexpr int kWastedDecorations[] = {0, 1, 2, 3};
// A score of 100 replaces the other decorations instead of adding to them: child 4 is shown and
// children 0 to 3 stay hidden.
constexpr int kCaptainVolmDecorations[] = {4};

// A position the page has no child for is passed over, so a page with fewer decorations can share
// the same lists.
void SetChildActive(GameObject& page, int position, bool active) {
    if (Transform* child = page.transform().GetChild(position)) {
        child->gameObject().SetActive(active);
    }
}

void SetCameraActive(Camera* camera, bool active) {
    if (camera != nullptr) {
        camera->gameObject().SetActive(active);
    }
}

} // namespace

// Each page falls into one of three cases: played (unlocked with a stored score of 0 or more),
// open but not played, or locked. OpenLogbookAtCurrentLevel calls this each time the book is
// opened.
void GameController::UpdateBookPages() {
    GameManager& gm = *GameManager::Instance();
    const int32_t unlocked = gm.UnlockedLevelIndex();
    // The shortest list sets the count, so that index n - 1 is valid in all three: sizes 16, 16
    // and 14 fill 14 pages.
    const size_t pages = std::min({bookPageObjecs.size(), bookPagePercentTexts.size(), bookPageScoreTexts.size(),
                                   static_cast<size_t>(kLevelCount)});
    for (int32_t n = 1; n <= static_cast<int32_t>(pages); ++n) {
        // Score keys count from 1 while the lists and the unlocked index count from 0, so
        // "Level_1" belongs to index 0.
        const std::string key = "Level_" + std::to_string(n);
        GameObject& page = *bookPageObjecs[static_cast<size_t>(n - 1)];
        Text& percent = *bookPagePercentTexts[static_cast<size_t>(n - 1)];
        Text& rank = *bookPageScoreTexts[static_cast<size_t>(n - 1)];

        // With an unlocked index of 3, pages 1 to 4 pass the first test. A negative score means
        // there is no result yet; a score of 0 counts as played.
        if (unlocked >= n - 1 && gm.GetScore(key) >= 0) {
            // Everything is hidden first, so that nothing from an earlier fill stays, such as
            // child 7, which marks a page not yet played.
            for (Transform* child : page.transform().children()) {
                child->gameObject().SetActive(false);
            }
            const int32_t score = gm.GetScore(key);
            percent.SetLocalized([score] { return lang::Number(score); });
            // Below 50 this stays empty, so the loop further down does nothing and child 6 is the
            // one decoration shown.
            std::span<const int> shown;
            // Both ends of each range are included, so 74 is still the first rank and 75 the
            // second.
            if (score >= 50 && score <= 74) {
                rank.SetTranslated(_scoreStrings[1]);
                shown = kTipsyDecorations;
            } else if (score >= 75 && score <= 89) {
                rank.SetTranslated(_scoreStrings[2]);
                shown = kHammeredDecorations;
            } else if (score >= 90 && score <= 99) {
                rank.SetTranslated(_scoreStrings[3]);
                shown = kWastedDecorations;
            } else if (score == 100) {
                rank.SetTranslated(_scoreStrings[4]);
                shown = kCaptainVolmDecorations;
            }
            for (int position : shown) {
                SetChildActive(page, position, true);
            }
            SetChildActive(page, 6, true);
        } else if (unlocked >= n - 1) {
            percent.SetLocalized([] { return lang::Format(lang::Tr("%s%%"), {lang::Number(0)}); });
            rank.SetText("");
            SetChildActive(page, 7, true);
        } else {
            percent.SetTranslated("-LOCKED-");
            rank.SetTranslated("-LOCKED-");
        }
    }
}

// The menu's music fades out along with the picture. There is nothing to start after the fade
// back, so no finish callback is passed.
void GameController::LogbookClicked() {
    ScreenTransition(
        true,
        [this] {
            CleanUp();
            GameManager& gm = *GameManager::Instance();
            gm.gameState = State::NONE;
            ShowGameView();
            StopMenuMusic();
            // The index keeps its value, and OpenLogbookAtCurrentLevel reads it below to choose
            // where the book opens.
            gm.SetCurrentLevelIndex(gm.CurrentLevelIndex());
            howToWrapper->SetActive(false);
            privacySettingsWrapper->SetActive(false);
            if (controlsWrapper != nullptr) {
                controlsWrapper->SetActive(false);
            }
            menuCanvas->SetActive(false);
            worldObjects->SetActive(false);
            // This comes after ShowGameView, which only places the main camera; here that camera
            // is switched off in favour of the book's.
            OpenLogbookAtCurrentLevel();
        },
        nullptr);
}

// The index counts from 0. The state is GAMEOVER while the screen darkens and NONE from the switch
// until the level is started after the fade back.
void GameController::BookPlayOrRestartButtonClicked(int32_t levelIndex) {
    GameManager::Instance()->gameState = State::GAMEOVER;
    if (actionButtonTweenController != nullptr) {
        actionButtonTweenController->StopSequences();
    }
    ScreenTransition(
        false,
        [this, levelIndex] {
            CleanUp();
            GameManager& gm = *GameManager::Instance();
            gm.gameState = State::NONE;
            // The index has to be stored during the switch, because StartCurrentLevel reads it
            // when the fade is over.
            gm.SetCurrentLevelIndex(levelIndex);
            // From here on the cameras and canvases set by OpenLogbookAtCurrentLevel are turned
            // back.
            SetCameraActive(bookCamera, false);
            SetCameraActive(mainCamera, true);
            bookCanvas->SetActive(false);
            gameCanvas->SetActive(true);
        },
        [this] { StartCurrentLevel(); });
}

void GameController::BookCloseButtonClicked() {
    GameManager::Instance()->gameState = State::NONE;
    if (actionButtonTweenController != nullptr) {
        actionButtonTweenController->StopSequences();
    }
    ScreenTransition(
        false,
        [this] {
            CleanUp();
            // The state becomes MENU only once the screen is black, together with the menu's view
            // and canvas.
            GameManager::Instance()->gameState = State::MENU;
            SetCameraActive(bookCamera, false);
            // The main camera is moved before it is switched on, so it comes up already at the
            // menu's view.
            ShowMenuView();
            SetCameraActive(mainCamera, true);
            bookCanvas->SetActive(false);
            gameCanvas->SetActive(false);
            menuCanvas->SetActive(true);
            // The music follows in the finish callback, so it starts only when the menu is fully
            // visible.
            worldObjects->SetActive(true);
        },
        [this] { PlayMenuMusic(); });
}

} // namespace bl::game
