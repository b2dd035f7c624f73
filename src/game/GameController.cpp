/*
 * Drives a level from its countdown to its result. The state held by GameManager steers it:
 * InitLevel sets NONE, Countdown sets COUNTDOWN and later GAME, and only in GAME does Update move
 * the bottles and apply the rules, which end the level in FINISHED or GAMEOVER. Outcomes leave as
 * GameManager events and come back to this controller through the callbacks added in OnEnable.
 * Awake must run before InitLevel, which reads the level table built there.
 */
#include "game/GameController.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/Language.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/ActionButtonTweenController.h"
#include "game/Controls.h"
#include "game/GameManager.h"
#include "game/LevelTable.h"
#include "game/ReplayRecorder.h"
#include "plix/singletons/PLIXAnalyticsController.h"
#include "plix/singletons/PLIXGraphicSettings.h"

namespace bl::game {
namespace {

using State = GameManager::GameState;

constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// White at zero alpha, not transparent black, so a fade between the two colours changes the alpha
// alone.
constexpr glm::vec4 kClear{1.0f, 1.0f, 1.0f, 0.0f};
constexpr float kCountdownVolume = 0.9f;

// Tweens the colour of a text from its value when the step starts.
TweenBuilder TextColor(Text& text, glm::vec4 end, double seconds) {
    return Tweens::Vec4([&text] { return text.color(); }, [&text](glm::vec4 c) { text.SetColor(c); }, end,
                        seconds, text.gameObject().lifetime());
}

} // namespace

// The toasts are stored as untranslated keys: N_ only marks them for translation, and Countdown
// translates the one it draws. The interruption timer starts at 10 seconds, and Update counts it
// down.
GameController::GameController()
    : _cheersStrings{lang::N_("CHEERS!"),     lang::N_("SLAINTE!"),     lang::N_("SKOAL!"),
                     lang::N_("BOTTOMS UP!"), lang::N_("GOOD HEALTH!"), lang::N_("TO YOUR HEALTH!")},
      _scoreStrings(kScoreStrings), _interruptionTimer(10.0f), _interruptionCounter(0) {}

void GameController::Awake() {
    GameManager::Instance()->gameState = State::MENU;
    _audioSource = gameObject().GetComponent<AudioSource>();
    _levelLayoutArrays = BuildLevelLayoutArrays();
}

// The callbacks capture this, so each handle is kept with its event for OnDisable to remove;
// otherwise an event could call a controller that is gone.
void GameController::OnEnable() {
    const std::pair<Event<>*, std::function<void()>> subscriptions[] = {
        {&GameManager::onScore, [this] { UpdateScore(); }},
        {&GameManager::onDrink, [this] { CaptainDrinksAnim(); }},
        {&GameManager::onSmash, [this] { CaptainSmashesAnim(); }},
        {&GameManager::onMiss, [this] { CaptainMissesAnim(); }},
        {&GameManager::onWifeDrinks, [this] { WifeDrinksAnim(); }},
        {&GameManager::onFinished, [this] { Finished(); }},
        {&GameManager::onBusted, [this] { Busted(); }},
        {&GameManager::onFailed, [this] { Failed(); }},
    };
    for (const auto& [event, callback] : subscriptions) {
        _subscriptions.emplace_back(event, event->Add(callback));
    }
}

void GameController::OnDisable() {
    for (const auto& [event, handle] : _subscriptions) {
        event->Remove(handle);
    }
    _subscriptions.clear();
}

void GameController::Start() {
    InitMusicAndAudio();
    Controls::Current().Load(PlayerPrefs::Default());
    UpdateBookPages();
    BartendersHandAnim();
    BartendersArmAnim();
    BartendersArmTwoAnim();
    if (resolutionText != nullptr) {
        resolutionText->SetText(std::to_string(Screen::width()) + " x " + std::to_string(Screen::height()));
    }
    _labelDisplay = Screen::currentResolution();
    // Setting the toggle reports the change like a press, which stores the same opt-in again.
    const plix::PLIXAnalyticsController* analytics = plix::PLIXAnalyticsController::Instance();
    if (analyticsOptInToggle != nullptr && analytics != nullptr && analytics->AnalyticsOptIn()) {
        analyticsOptInToggle->SetIsOn(true);
    }
}

void GameController::StartLevel() {
    if (gameCanvas != nullptr) {
        gameCanvas->SetActive(true);
    }
    InitLevel(GameManager::Instance()->CurrentLevelIndex());
}

// Queues the whole lead-in and returns at once; play begins from a callback. The level's name
// takes 3 seconds (1.0 + 1.0 + 0.99 + 0.01), each digit 1 second (0.75 + 0.24 + 0.01) and the
// toast 1 second (0.1 + 0.9), so the state turns to GAME after 7 seconds. The index counts from 0:
// index 4 shows as level 5.
void GameController::Countdown(int32_t levelIndex) {
    GameManager::Instance()->gameState = State::COUNTDOWN;
    Text& text = *levelText;
    text.SetColor(kClear);
    text.SetLocalized(
        [number = levelIndex + 1] { return lang::Format(lang::Tr("LEVEL %s"), {lang::Number(number)}); });
    text.gameObject().SetActive(true);

    // Shows "3", "2" or "1" and beeps, at the end of the step before it.
    auto count = [this, &text](const char* digit) {
        return [this, &text, digit] {
            text.SetText(digit);
            text.SetColor(kWhite);
            PlayOnce(countdownClip, kCountdownVolume);
        };
    };
    Sequence sequence = Sequence::Create();
    sequence.Chain(TextColor(text, kWhite, 1.0));
    sequence.ChainDelay(1.0);
    sequence.Chain(TextColor(text, kClear, 0.99));
    sequence.ChainDelay(0.01);
    sequence.ChainCallback(count("3"));
    sequence.ChainDelay(0.75);
    sequence.Chain(TextColor(text, kClear, 0.24));
    sequence.ChainDelay(0.01);
    sequence.ChainCallback(count("2"));
    sequence.ChainDelay(0.75);
    sequence.Chain(TextColor(text, kClear, 0.24));
    sequence.ChainDelay(0.01);
    sequence.ChainCallback(count("1"));
    sequence.ChainDelay(0.75);
    sequence.Chain(TextColor(text, kClear, 0.24));
    sequence.ChainDelay(0.01);
    sequence.ChainCallback([this, &text] {
        text.SetColor(kClear);
        // The toast is drawn once, as the callback runs, and captured by value, so the text gets
        // the same one however often it calls the function. The bound 6 must match the size of
        // _cheersStrings.
        text.SetLocalized(
            [cheers = _cheersStrings[static_cast<size_t>(Random::Range(0, 6))]] { return lang::Tr(cheers); });
        PlayOnce(startClip, kCountdownVolume);
    });
    sequence.Chain(TextColor(text, kWhite, 0.1));
    sequence.ChainDelay(0.9);
    sequence.ChainCallback([this, levelIndex, &text] {
        text.gameObject().SetActive(false);
        if (actionButtonTweenController != nullptr) {
            actionButtonTweenController->StartSequencesForLevel(levelIndex + 1);
        }
        GameManager::Instance()->gameState = State::GAME;
    });
    sequence.Chain(TextColor(text, kClear, 0.24));
    sequence.ChainDelay(0.01);
    sequence.Start();
}

// The lead-in to level 0. Both bottles cover 8.1 units in the same 3.75 seconds at linear ease, so
// the gap of 1.85 between them holds. The captain drinks at 4.0 seconds and the wife at 4.25, when
// the countdown starts.
void GameController::StartAnim() {
    startWineOne->gameObject().SetActive(true);
    startWineTwo->gameObject().SetActive(true);
    startWineOne->SetPosition({1.45f, 1.24f, 9.5f});
    startWineTwo->SetPosition({1.45f, 1.24f, 11.35f});
    Sequence sequence = Sequence::Create();
    sequence.Group(Tweens::LocalPositionZ(*startWineOne, 1.4f, 3.75).SetEase(Ease::Linear));
    sequence.Group(Tweens::LocalPositionZ(*startWineTwo, 3.25f, 3.75).SetEase(Ease::Linear));
    sequence.ChainDelay(0.25);
    sequence.ChainCallback([this] {
        // Called directly and not through onDrink, so this sip plays the move and the sounds
        // without adding to the score.
        CaptainDrinksAnim();
        startWineTwo->gameObject().SetActive(false);
        PlayParticle(hitParticle);
    });
    sequence.ChainDelay(0.25);
    sequence.ChainCallback([this] {
        WifeDrinksAnim();
        startWineOne->gameObject().SetActive(false);
        Countdown(0);
    });
    _startAnimSequence = sequence.Start();
}

void GameController::ShowScore(int32_t score) {
    if (scoreText != nullptr) {
        scoreText->SetLocalized(
            [score] { return lang::Format(lang::Tr("SCORE: %s"), {lang::Number(score)}); });
    }
}

void GameController::UpdateScore() {
    ShowScore(GameManager::Instance()->Score());
}

// Toggles between GAME and PAUSE and does nothing in any other state. The replay is asked first:
// when TakeAction refuses, the time scale, the state and the canvas all stay as they are, which
// keeps the three in step.
void GameController::PauseGame() {
    GameManager& gm = *GameManager::Instance();
    if (gm.gameState == State::GAME) {
        if (!replays::TakeAction(ReplayAction::Pause)) {
            return;
        }
        Time::SetTimeScale(0.0f);
        gm.gameState = State::PAUSE;
        gamePauseCanvas->SetActive(true);
    } else if (gm.gameState == State::PAUSE) {
        if (!replays::TakeAction(ReplayAction::Resume)) {
            return;
        }
        Time::SetTimeScale(1.0f);
        gm.gameState = State::GAME;
        gamePauseCanvas->SetActive(false);
    }
}

// The resume half of PauseGame without its test of the state, so callers must be sure that play is
// paused.
void GameController::ContinueGame() {
    if (!replays::TakeAction(ReplayAction::Resume)) {
        return;
    }
    Time::SetTimeScale(1.0f);
    GameManager::Instance()->gameState = State::GAME;
    gamePauseCanvas->SetActive(false);
}

void GameController::FollowDisplayInLabel() {
    const Resolution display = Screen::currentResolution();
    if (resolutionText == nullptr || (display.width == _labelDisplay.width && display.height == _labelDisplay.height)) {
        return;
    }
    _labelDisplay = display;
    // The render size follows the display as soon as it changes (PLIXGraphicSettings), before this frame's
    // updates.
    const plix::PLIXGraphicSettings* graphics = plix::PLIXGraphicSettings::Instance();
    resolutionText->SetText(graphics != nullptr ? graphics->CurrentLabel()
                                                : std::to_string(Screen::width()) + " x " + std::to_string(Screen::height()));
}

// The label and the interruption timer are served in every state, the bottles and the rules only
// in GAME. The bottles move first, so the rules are applied after the frame's movement.
void GameController::Update() {
    FollowDisplayInLabel();
    const float dt = Time::deltaTime();
    _interruptionTimer -= dt;
    if (GameManager::Instance()->gameState != State::GAME) {
        return;
    }
    MoveBottles(dt);
    ApplyRules(dt);
}

void GameController::MoveBottles(float dt) {
    const glm::vec3 forward = bottlesContainer->forward();
    // Moves against the container's forward at 1.5 units a second, and dt keeps that speed the
    // same at any frame rate. InitLevel sets the slots 0.6 apart, so one passes every 0.4 seconds.
    bottlesContainer->Translate(forward * (-dt) * 1.5f);
}

void GameController::ApplyRules(float dt) {
    GameManager& gm = *GameManager::Instance();

    // A pending miss counts now; a second one within the window blocks both actions.
    if (gm.Missed() && !gm.Blocked()) {
        // Cleared at once so that one miss is not counted again in the next frame. The first miss
        // brings the count to 1 and opens a window of 1 second; another that finds it at 1 makes
        // it 2, which blocks for 3 seconds and starts the count over.
        gm.SetMissed(false);
        gm.SetMissedCount(gm.MissedCount() + 1);
        if (gm.MissedCount() == 1) {
            gm.SetOneMissed(true);
            gm.SetOneMissedTime(1.0f);
        }
        if (gm.MissedCount() > 1) {
            gm.SetBlocked(true);
            gm.SetBlockedTime(3.0f);
            gm.SetMissedCount(0);
            if (actionButtonTweenController != nullptr) {
                actionButtonTweenController->BlockButtons();
            }
            PlayOnce(birdsClip, Random::Range(0.2f, 0.25f));
            CaptainBlockedAnim();
        }
    }

    if (gm.OneMissed()) {
        gm.SetOneMissedTime(gm.OneMissedTime() - dt);
        if (gm.OneMissedTime() <= 0.0f) {
            gm.SetMissedCount(gm.MissedCount() - 1);
            gm.SetOneMissed(false);
        }
    }

    if (gm.Blocked()) {
        gm.SetBlockedTime(gm.BlockedTime() - dt);
        if (gm.BlockedTime() <= 0.0f) {
            gm.SetBlocked(false);
            if (actionButtonTweenController != nullptr) {
                actionButtonTweenController->UnblockButtons();
            }
        }
    }

    // DrinksToComplete serves here as the number of misses allowed. With 15 bottles it is 7, so 8
    // scored and 7 missed add up to 15 and finish the level, while an eighth miss fails it below.
    // The state changes before the event is raised, so the handlers see the new one and the next
    // Update stops short of the rules.
    if (gm.Score() + gm.MissedDrinks() >= gm.DrinksCount() && gm.MissedDrinks() <= gm.DrinksToComplete() &&
        gm.WaterDrank() <= 2) {
        gm.gameState = State::FINISHED;
        // The run is closed first, so that the finished screen's score submission can carry it.
        replays::LevelEnded(ReplayOutcome::Finished);
        GameManager::Raise(GameManager::onFinished, "onFinished");
    }
    // The third water ends the level whatever bottles remain. This test comes before the one for
    // misses, and the new state skips that one, so a level that breaks both limits in one frame
    // ends as busted.
    if (gm.gameState == State::GAME && gm.WaterDrank() > 2) {
        gm.gameState = State::GAMEOVER;
        GameManager::Raise(GameManager::onBusted, "onBusted");
        replays::LevelEnded(ReplayOutcome::Busted);
    }
    if (gm.gameState == State::GAME && gm.MissedDrinks() > gm.DrinksToComplete()) {
        gm.gameState = State::GAMEOVER;
        GameManager::Raise(GameManager::onFailed, "onFailed");
        replays::LevelEnded(ReplayOutcome::Failed);
    }
}

// Puts the result overlay, the characters and the action buttons back to their resting look. The
// bottles are hidden here but not destroyed: InitLevel does that and shows the container again.
void GameController::CleanUp() {
    bottlesContainer->gameObject().SetActive(false);
    gamePauseCanvas->SetActive(false);
    gameOverCanvas->SetActive(false);
    paperImage->transform().SetLocalScale(glm::vec3(0.0f));
    paperImage->transform().SetEulerAngles({0.0f, 0.0f, 270.0f});
    shineImage->transform().SetEulerAngles({0.0f, 0.0f, 0.0f});
    for (Text* text : {paperLevelText, paperPercentText, paperScoreText}) {
        text->gameObject().SetActive(false);
    }
    shineImage->gameObject().SetActive(false);
    volmFailedImages->SetActive(false);
    volmScoreImage->gameObject().SetActive(false);
    bottleBGsGo->SetActive(false);
    const glm::vec3 restScale(0.75f);
    const std::array<std::pair<Image*, glm::vec2>, 3> bottles = {
        {{bottle1Image, {0.0f, 200.0f}}, {bottle2Image, {0.0f, 0.0f}}, {bottle3Image, {0.0f, -200.0f}}}};
    for (const auto& [image, position] : bottles) {
        image->gameObject().SetActive(false);
        image->rectTransform()->SetAnchoredPosition(position);
        image->transform().SetLocalScale(restScale);
    }
    volmScoreImage->transform().SetLocalScale(restScale);
    volmFailedImages->transform().SetLocalScale(restScale);
    if (wifesArm != nullptr) {
        wifesArm->gameObject().SetActive(false);
        wifesArm->SetLocalRotation(glm::quat(1, 0, 0, 0));
    }
    if (captainsHead != nullptr) {
        captainsHead->SetLocalRotation(glm::quat(1, 0, 0, 0));
    }
    failedButtons->SetActive(false);
    successButtons->SetActive(false);
    if (actionButtonTweenController != nullptr) {
        actionButtonTweenController->UnblockButtons();
    }
    // Resets only the text; the score held by GameManager stays until InitLevel sets it to 0.
    ShowScore(0);
}

} // namespace bl::game
