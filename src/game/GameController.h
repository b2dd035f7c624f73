#pragma once
// The game scene's one controller. It holds every reference into the scene, lays out and drives the
// levels, answers the game's events with the score text, the result overlay and the characters'
// animations, and owns the screens. Its implementation is split by subject:
//   GameController.cpp          fields, lifecycle, the level driver (countdown, per-frame rules, pause)
//   GameController_Layout.cpp   the level table and InitLevel
//   GameController_Outcomes.cpp Finished, Failed, Busted, Busted2, CheckAchievements
//   GameController_Logbook.cpp  the logbook's pages and the ways into and out of it
//   GameController_Options.cpp  the menu's options: switches, panels, privacy, controls, resolution,
//                               services
//
// The scene builder sets the public fields before the controller wakes up. Main thread only.

#include "engine/core/Application.h"
#include "engine/core/Event.h"
#include "engine/core/Obscured.h"
#include "engine/scene/Component.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/tween/Tween.h"
#include "game/Ranks.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bl {
class Camera;
class DepthOfField;
class Image;
class Text;
class Transform;
class RectTransform;
class ParticleSystem;
class AudioSource;
class AudioClip;
class Sprite;
class Toggle;
class Button;
class BookView;
class ActionButtonTweenController;
} // namespace bl

namespace bl::services {
enum class RatingAnswer;
} // namespace bl::services

namespace bl::game {

class ControlsPanel;
class ShakeIt;

class GameController : public Component {
public:
    using Clip = const AudioClip*;

    Camera* mainCamera = nullptr;
    DepthOfField* depthOfField = nullptr;
    Transform* bottlesContainer = nullptr;
    ObjectTemplate wineBottle;
    ObjectTemplate waterBottle;
    ActionButtonTweenController* actionButtonTweenController = nullptr;
    GameObject* menuCanvas = nullptr;
    GameObject* gameCanvas = nullptr;
    GameObject* gameOverCanvas = nullptr;
    GameObject* gamePauseCanvas = nullptr;
    GameObject* endCanvas = nullptr;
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
    Transform* captainsArm = nullptr;
    Transform* captainsHead = nullptr;
    Transform* wifesHead = nullptr;
    Transform* wifesArm = nullptr;
    Transform* bartendersHand = nullptr;
    Transform* bartendersArmOne = nullptr;
    Transform* bartendersArmTwo = nullptr;
    Clip plopClip = nullptr;
    Clip gulpClip = nullptr;
    std::vector<Clip> pleasureSoundClips;
    Clip smashClip = nullptr;
    Clip missedClip = nullptr;
    Clip birdsClip = nullptr;
    Clip wifeHicup = nullptr;
    Clip wifeHit = nullptr;
    Clip countdownClip = nullptr;
    Clip startClip = nullptr;
    Clip fadeInClip = nullptr;
    std::array<Clip, 5> scoreSoundClips{};
    GameObject* bookCanvas = nullptr;
    Camera* bookCamera = nullptr;
    BookView* bookController = nullptr;
    std::vector<Text*> bookPagePercentTexts;
    std::vector<Text*> bookPageScoreTexts;
    std::vector<GameObject*> bookPageObjecs;
    AudioSource* menuTrackAudio = nullptr;
    Image* toggleMusicImage = nullptr;
    std::vector<std::shared_ptr<const Sprite>> toggleMusicSprites;
    Image* toggleAudioImage = nullptr;
    std::vector<std::shared_ptr<const Sprite>> toggleAudioSprites;
    Image* toggleHapticsImage = nullptr;
    std::vector<std::shared_ptr<const Sprite>> toggleHapticsSprites;
    Image* toggleReducedMotionImage = nullptr;
    std::vector<std::shared_ptr<const Sprite>> toggleReducedMotionSprites;
    /// The controls panel over the menu, and its component.
    GameObject* controlsWrapper = nullptr;
    ControlsPanel* controlsPanel = nullptr;
    GameObject* privacySettingsWrapper = nullptr;
    Toggle* analyticsOptInToggle = nullptr;
    Button* deleteDataButton = nullptr;
    Image* deleteDataImage = nullptr;
    GameObject* howToWrapper = nullptr;
    Transform* startWineOne = nullptr;
    Transform* startWineTwo = nullptr;
    ParticleSystem* hitParticle = nullptr;
    GameObject* worldObjects = nullptr;
    Text* resolutionText = nullptr;
    /// The modal that asks for a rating, over every screen but the fade.
    GameObject* ratingPromptCanvas = nullptr;
    ShakeIt* shakeIt = nullptr;

    GameController();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    // The level driver.
    void StartLevel();
    void InitLevel(int32_t levelIndex);
    void Countdown(int32_t levelIndex);
    void StartAnim();
    void UpdateScore();
    void PauseGame();
    void ContinueGame();
    void CleanUp();

    // Outcomes.
    void Finished();
    void Failed();
    void Busted();
    void Busted2();
    void CheckAchievements();
    /// The run that just finished level `levelIndex`, as a replay link's base64; empty when there is none.
    static std::string FinishedRunLink(int32_t levelIndex);

    // Screen flow.
    void StartGameClicked();
    void ContinueGameClicked();
    void NextButtonClicked();
    void RestartButtonClicked();
    void CloseButtonClicked();
    void EndCloseButtonClicked();

    // The logbook.
    void UpdateBookPages();
    void LogbookClicked();
    /// A page's play button: starts that level (0 to 15), or the current one when it is still locked.
    void BookPlayOrRestartButtonClicked(int32_t levelIndex);
    void BookCloseButtonClicked();

    // The options on the menu.
    void InitMusicAndAudio();
    void ToggleMusicClicked();
    void ToggleAudioClicked();
    /// The vibration switch, stored under "Haptics" (on when missing).
    void ToggleHapticsClicked();
    /// The reduced-motion switch, stored under "ReducedMotion" (game/ReducedMotion.h).
    void ToggleReducedMotion();
    void HowToOpened();
    void HowToClosed();
    void PrivacySettingsOpened();
    void PrivacySettingsClosed();
    void ControlsOpened();
    void ControlsClosed();
    /// An entry of the controls panel: waits for the next key or button for that action.
    void BindDrink();
    void BindSmash();
    void BindPause();
    void ResetControls();
    void ToggleAnalyticsOptIn(bool optIn);
    void DeleteAnalyticsData();
    /// The delete-data button's green confirmation, on real time.
    Routine ButtonGreen();
    void OpenAchievements();
    void OpenHighscores();
    void ResolutionChange();
    /// Steps to the next language the game speaks, at once, and stores the choice ("Language").
    void LanguageClicked();
    /// A short vibration for a miss and a longer one for a block, while the vibration switch is on.
    void RumbleForMiss();
    void RumbleForBlock();

    // The rating prompt's three answers.
    void RatingRateClicked();
    void RatingLaterClicked();
    void RatingNoThanksClicked();

    // The characters' animations and their sounds.
    void BartendersHandAnim();
    void BartendersArmAnim();
    void BartendersArmTwoAnim();
    void CaptainDrinksAnim();
    void CaptainSmashesAnim();
    void CaptainMissesAnim();
    void CaptainBlockedAnim();
    void WifeDrinksAnim();
    void WifeArmAnim();
    void PlayDrinkAudio();
    void PlaySmashAudio();
    void PlayMissedAudio();
    void PlayWifeDrinksdAudio();

    const std::vector<std::vector<int32_t>>& levelLayoutArrays() const { return _levelLayoutArrays; }
    const std::array<std::string, 6>& cheersStrings() const { return _cheersStrings; }
    const std::array<std::string, 6>& scoreStrings() const { return _scoreStrings; }
    float interruptionTimer() const { return _interruptionTimer; }

private:
    // Moves the row of bottles towards the captain; called only in play.
    void MoveBottles(float dt);
    // The rules of one frame of play, in their order: misses, the miss window, the block, the outcomes.
    void ApplyRules(float dt);
    void PlayOnce(Clip clip, float volume);
    static void PlayParticle(ParticleSystem* particle);
    void StartResultSequence(const std::vector<Image*>& images, int rank);
    void StartPaperSequence();
    void StartShineSequence();
    void ShowFailure(int titleIndex);
    // The options' resolution label follows a change of the display's size in the frame it happens.
    void FollowDisplayInLabel();
    // "SCORE: N" in the language in use.
    void ShowScore(int32_t score);

    // The fade to black, the switch, the hold and the fade back of every change of screen.
    void ScreenTransition(bool leavingMenu, std::function<void()> atSwitch, std::function<void()> atFinish);
    TweenBuilder FadeImageTo(glm::vec4 from, glm::vec4 to);
    // The volume of the menu music from `from` to `to` over a half transition; empty without music.
    TweenBuilder MenuMusicFade(float from, float to);
    void StopMenuMusic();
    // The menu music from its start at its menu volume.
    void PlayMenuMusic();
    void LeaveMenuForGame();
    void ShowGameView();
    void ShowMenuView();
    void OpenLogbookAtCurrentLevel();
    void StartCurrentLevel();
    // The cadence kept over Next, Restart and Close; true when a slot was taken.
    bool TakeInterruptionSlot(bool mayAskForRating);
    bool RatingPromptAllowed();
    void ShowRatingPrompt();
    void AnswerRatingPrompt(services::RatingAnswer answer);

    std::vector<std::vector<int32_t>> _levelLayoutArrays;
    std::array<std::string, 6> _cheersStrings;
    std::array<std::string, 6> _scoreStrings;
    TweenHandle _startAnimSequence;
    TweenHandle _captainDrinksSequence;
    TweenHandle _captainSmashesSequence;
    TweenHandle _captainMissesSequence;
    TweenHandle _wifeDrinksSequence;
    TweenHandle _bartenderHandSequence;
    TweenHandle _bartenderArmSequence;
    TweenHandle _bartenderArmTwoSequence;
    // The endless turn of the shine behind a finished level's result; one at a time.
    TweenHandle _shineSequence;
    AudioSource* _audioSource = nullptr;
    float _screenFadeDuration = 0.5f;
    ObscuredFloat _interruptionTimer;
    ObscuredShort _interruptionCounter;
    bool _ratingBanner = false;
    // The display's size when the resolution label was last written.
    Resolution _labelDisplay{};
    // The callbacks added to the game's events while enabled, in the order they were added.
    std::vector<std::pair<Event<>*, EventHandle>> _subscriptions;
};

} // namespace bl::game
