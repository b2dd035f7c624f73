// The game scene: the world, the screens and the one controller that holds them, with every handler
// its buttons and `bottleline sim --input` call.
#include "content/GameScene.h"

#include "content/GameBook.h"
#include "content/GameOptions.h"
#include "content/GameScreens.h"
#include "content/GameServicesScreens.h"
#include "content/GameWorld.h"
#include "content/UIBuild.h"
#include "content/art/Art.h"
#include "content/sounds/GameMixer.h"
#include "content/sounds/SoundBank.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraShaker.h"
#include "engine/render/DepthOfField.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIAutomation.h"
#include "game/ActionButtonTweenController.h"
#include "game/BottleActions.h"
#include "game/GameController.h"
#include "game/GameManager.h"
#include "game/ShakeIt.h"
#include "plix/singletons/PLIXGameServicesController.h"

namespace bl::content {
namespace {

// Where the menu track comes after the game's first frame (the browser), gives it to the music's source
// once it is decoded or synthesised and converted to the audio output's form, a few milliseconds a frame.
// Not while a level is counted down or played: the menu's music is silent then, and those frames are the
// ones a slow phone has least time in; the work goes on as the level ends.
class LateMenuTrack final : public Component {
public:
    AudioSource* music = nullptr;

    void Update() override {
        if (music == nullptr || _arrived || LevelInPlay()) {
            return;
        }
        if (_track == nullptr) {
            _track = SoundBank::LoadLateMenuTrack(kBudgetSeconds);
            return;
        }
        if (AudioSystem* audio = AudioSystem::Current();
            audio != nullptr && !audio->backend().Prepare(*_track, kBudgetSeconds)) {
            return;
        }
        _arrived = true;
        music->ClipArrived(_track);
    }

private:
    static bool LevelInPlay() {
        using State = game::GameManager::GameState;
        const State state = game::GameManager::Instance()->gameState;
        return state == State::COUNTDOWN || state == State::GAME;
    }

    static constexpr double kBudgetSeconds = 0.004;
    const AudioClip* _track = nullptr;
    bool _arrived = false;
};

using game::GameController;

// The fade of a screen transition covers every screen and takes every press while it runs, so that no
// press starts a second transition or changes the screens behind it; presses that reach a button anyway
// (several fingers in one frame) are refused here.
bool Covered(const GameController& gc) { return gc.fadeCanvas != nullptr && gc.fadeCanvas->activeSelf(); }

// The shake of a miss: a short jolt. The shake of a block: longer and rougher, as long as the wobble.
ShakeDescription MissShake() {
    ShakeDescription d;
    d.strength = 0.6f;
    d.strengthVariation = 0.2f;
    d.roughness = 14.0f;
    d.durationSeconds = 0.35f;
    d.fadeInSeconds = 0.03f;
    d.fadeOutSeconds = 0.25f;
    d.positionInfluence = {0.04f, 0.04f, 0.0f};
    d.rotationInfluence = {0.6f, 0.6f, 0.4f};
    return d;
}

ShakeDescription BlockShake() {
    ShakeDescription d;
    d.strength = 1.0f;
    d.strengthVariation = 0.15f;
    d.roughness = 9.0f;
    d.durationSeconds = 1.2f;
    d.fadeInSeconds = 0.1f;
    d.fadeOutSeconds = 0.7f;
    d.positionInfluence = {0.07f, 0.07f, 0.0f};
    d.rotationInfluence = {1.2f, 1.2f, 0.8f};
    return d;
}

// The main camera, in the menu view: it looks across the bar towards -x, tilted a little down and turned a
// little towards the wife, so that she stays in the frame on a 4:3 screen.
Camera& BuildMainCamera(Scene& scene) {
    GameObject& object = scene.CreateObject("mainCamera");
    object.SetTag("MainCamera");
    object.transform().SetPosition({9.5f, 1.6f, 62.0f});
    object.transform().SetEulerAngles({2.0f, 267.0f, 0.0f});
    Camera& camera = object.AddComponent<Camera>();
    camera.fieldOfView = 40.0f;
    object.AddComponent<DepthOfField>().focusDistance = 11.5f;
    object.AddComponent<CameraShaker>();
    return camera;
}

// The menu is laid out in pixels for a 1920 × 1080 screen; everything on it moves into one layout group
// fitted to the screen, so that a smaller screen shows it whole and nothing overlaps. The option panels
// (nested canvases) stay full-screen, so that their dim covers the whole screen; they fit their own sheets.
void FitMenuToScreen(Scene& scene, GameObject& menuCanvas) {
    Transform& canvas = menuCanvas.transform();
    std::vector<Transform*> children;
    for (int i = 0; i < canvas.childCount(); ++i) {
        if (canvas.GetChild(i)->gameObject().GetComponent<Canvas>() == nullptr) {
            children.push_back(canvas.GetChild(i));
        }
    }
    Transform& layout = MakeFittedLayout(scene, "menuLayout", canvas).transform();
    for (Transform* child : children) {
        child->SetParent(&layout, false);
    }
}

void Bind(Scene& scene, const std::string& name, GameController& gc, void (GameController::*handler)()) {
    scene.BindHandler(name, [&gc, handler](std::optional<int>) {
        if (!Covered(gc)) {
            (gc.*handler)();
        }
    });
}

} // namespace

void BuildGameScene(Scene& scene) {
    const GameWorld world = BuildGameWorld(scene);
    const GameScreens screens = BuildGameScreens(scene);
    const GameBook book = BuildGameBook(scene, *screens.bookCanvas);
    const GameOptions options =
        BuildGameOptions(scene, *screens.menuCanvas, *screens.howToWrapper, *screens.privacySettingsWrapper);
    FitMenuToScreen(scene, *screens.menuCanvas);

    GameObject& controllerObject = scene.CreateObject("gameController");
    auto& buttons = controllerObject.AddComponent<ActionButtonTweenController>();
    buttons.wineActionButton = screens.wineActionButton;
    buttons.waterActionButton = screens.waterActionButton;

    const SoundBank& sounds = SoundBank::Get();
    auto& effects = controllerObject.AddComponent<AudioSource>();
    effects.output = GameMixer().FindGroup(kSfxGroup);
    effects.traceName = "_audioSource";

    GameObject& musicObject = scene.CreateObject("menuTrackAudio");
    auto& music = musicObject.AddComponent<AudioSource>();
    if (SoundBank::MenuTrackComesLater()) {
        music.clipComesLater = true;
        musicObject.AddComponent<LateMenuTrack>().music = &music;
    } else {
        music.clip = sounds.Clip(SoundBank::kMenuTrack);
    }
    music.output = GameMixer().FindGroup(kMusicGroup);
    music.loop = true;
    music.playOnAwake = true;
    music.traceName = "menuTrackAudio";
    music.SetVolume(0.8f);

    auto& gc = controllerObject.AddComponent<GameController>();
    gc.menuTrackAudio = &music;
    for (auto [field, clip] : {std::pair{"plopClip", &gc.plopClip}, std::pair{"gulpClip", &gc.gulpClip},
                               std::pair{"smashClip", &gc.smashClip}, std::pair{"missedClip", &gc.missedClip},
                               std::pair{"birdsClip", &gc.birdsClip}, std::pair{"wifeHicup", &gc.wifeHicup},
                               std::pair{"wifeHit", &gc.wifeHit}, std::pair{"countdownClip", &gc.countdownClip},
                               std::pair{"startClip", &gc.startClip}, std::pair{"fadeInClip", &gc.fadeInClip}}) {
        *clip = sounds.Clip(field);
    }
    gc.pleasureSoundClips = sounds.Array("pleasureSoundClips");
    const std::vector<const AudioClip*> scoreSounds = sounds.Array("scoreSoundClips");
    for (size_t i = 0; i < gc.scoreSoundClips.size() && i < scoreSounds.size(); ++i) {
        gc.scoreSoundClips[i] = scoreSounds[i];
    }
    gc.bottlesContainer = world.bottlesContainer;
    gc.wineBottle = world.wineBottle;
    gc.waterBottle = world.waterBottle;
    gc.actionButtonTweenController = &buttons;
    gc.menuCanvas = screens.menuCanvas;
    gc.gameCanvas = screens.gameCanvas;
    gc.gameOverCanvas = screens.gameOverCanvas;
    gc.gamePauseCanvas = screens.gamePauseCanvas;
    gc.endCanvas = screens.endCanvas;
    gc.sprites = screens.sprites;
    gc.spritesEnd = screens.spritesEnd;
    gc.scoreText = screens.scoreText;
    gc.levelText = screens.levelText;
    gc.fadeCanvas = screens.fadeCanvas;
    gc.fadeImage = screens.fadeImage;
    gc.paperImage = screens.paperImage;
    gc.bottleBGsGo = screens.bottleBGsGo;
    gc.bottle1Image = screens.bottle1Image;
    gc.bottle2Image = screens.bottle2Image;
    gc.bottle3Image = screens.bottle3Image;
    gc.volmScoreImage = screens.volmScoreImage;
    gc.volmFailedImages = screens.volmFailedImages;
    gc.shineImage = screens.shineImage;
    gc.paperLevelText = screens.paperLevelText;
    gc.paperPercentText = screens.paperPercentText;
    gc.paperScoreText = screens.paperScoreText;
    gc.failedButtons = screens.failedButtons;
    gc.successButtons = screens.successButtons;
    gc.captainsArm = world.captainsArm;
    gc.captainsHead = world.captainsHead;
    gc.wifesHead = world.wifesHead;
    gc.wifesArm = world.wifesArm;
    gc.bartendersHand = world.bartendersHand;
    gc.bartendersArmOne = world.bartendersArmOne;
    gc.bartendersArmTwo = world.bartendersArmTwo;
    gc.bookCanvas = screens.bookCanvas;
    gc.bookCamera = book.bookCamera;
    gc.bookController = book.bookController;
    gc.bookPagePercentTexts = book.bookPagePercentTexts;
    gc.bookPageScoreTexts = book.bookPageScoreTexts;
    gc.bookPageObjecs = book.bookPageObjecs;
    gc.toggleMusicImage = options.toggleMusicImage;
    gc.toggleMusicSprites = options.toggleMusicSprites;
    gc.toggleAudioImage = options.toggleAudioImage;
    gc.toggleAudioSprites = options.toggleAudioSprites;
    gc.toggleHapticsImage = options.toggleHapticsImage;
    gc.toggleHapticsSprites = options.toggleHapticsSprites;
    gc.toggleReducedMotionImage = options.toggleReducedMotionImage;
    gc.toggleReducedMotionSprites = options.toggleReducedMotionSprites;
    gc.controlsWrapper = options.controlsWrapper;
    gc.controlsPanel = options.controlsPanel;
    gc.analyticsOptInToggle = options.analyticsOptInToggle;
    gc.deleteDataButton = options.deleteDataButton;
    gc.deleteDataImage = options.deleteDataImage;
    gc.resolutionText = options.resolutionText;
    gc.ratingPromptCanvas = &BuildRatingPrompt(scene);
    MakeFrameRateOverlay(scene);
    BuildGameServicesScreens(scene, plix::GameServicesCatalog());
    art::DressLateScreens(scene);
    gc.howToWrapper = screens.howToWrapper;
    gc.privacySettingsWrapper = screens.privacySettingsWrapper;
    gc.startWineOne = world.startWineOne;
    gc.startWineTwo = world.startWineTwo;
    gc.worldObjects = world.worldObjects;
    gc.mainCamera = &BuildMainCamera(scene);
    gc.depthOfField = gc.mainCamera->gameObject().GetComponent<DepthOfField>();
    gc.hitParticle = world.art.hitParticle;

    // Both cameras shake, so that a shake that outlasts a change of view still ends where it began.
    auto& shakeIt = controllerObject.AddComponent<game::ShakeIt>();
    shakeIt.shakerOne = gc.mainCamera->gameObject().GetComponent<CameraShaker>();
    if (gc.bookCamera != nullptr) {
        CameraShaker* bookShaker = gc.bookCamera->gameObject().GetComponent<CameraShaker>();
        shakeIt.shakerTwo = bookShaker != nullptr ? bookShaker : &gc.bookCamera->gameObject().AddComponent<CameraShaker>();
    }
    shakeIt.shakeData = MissShake();
    shakeIt.shakeDataTwo = BlockShake();
    gc.shakeIt = &shakeIt;

    // The action buttons act on press-down, one DoRaycast per press.
    auto* drink = world.drinkPoint->GetComponent<game::Drink>();
    drink->hitParticle = world.art.hitParticle;
    auto* smash = world.smashPoint->GetComponent<game::Smash>();
    smash->smashParticle = world.art.smashParticle;
    screens.wineActionButton->gameObject().GetComponent<Button>()->onClick.Add([drink] { drink->DoRaycast(); });
    screens.waterActionButton->gameObject().GetComponent<Button>()->onClick.Add([smash] { smash->DoRaycast(); });

    Bind(scene, "StartLevel", gc, &GameController::StartLevel);
    Bind(scene, "PauseGame", gc, &GameController::PauseGame);
    Bind(scene, "ContinueGame", gc, &GameController::ContinueGame);
    Bind(scene, "StartGameClicked", gc, &GameController::StartGameClicked);
    Bind(scene, "ContinueGameClicked", gc, &GameController::ContinueGameClicked);
    Bind(scene, "NextButtonClicked", gc, &GameController::NextButtonClicked);
    Bind(scene, "RestartButtonClicked", gc, &GameController::RestartButtonClicked);
    Bind(scene, "CloseButtonClicked", gc, &GameController::CloseButtonClicked);
    Bind(scene, "EndCloseButtonClicked", gc, &GameController::EndCloseButtonClicked);
    Bind(scene, "LogbookClicked", gc, &GameController::LogbookClicked);
    Bind(scene, "BookCloseButtonClicked", gc, &GameController::BookCloseButtonClicked);
    scene.BindHandler("BookPlayOrRestartButtonClicked", [&gc](std::optional<int> levelIndex) {
        if (!levelIndex) {
            Log::Warning("BookPlayOrRestartButtonClicked needs a level index, 0 to 15");
            return;
        }
        if (!Covered(gc)) {
            gc.BookPlayOrRestartButtonClicked(*levelIndex);
        }
    });
    for (auto [name, handler] :
         {std::pair{"ToggleMusicClicked", &GameController::ToggleMusicClicked},
          std::pair{"ToggleAudioClicked", &GameController::ToggleAudioClicked},
          std::pair{"ToggleHapticsClicked", &GameController::ToggleHapticsClicked},
          std::pair{"ToggleReducedMotion", &GameController::ToggleReducedMotion},
          std::pair{"ControlsOpened", &GameController::ControlsOpened},
          std::pair{"ControlsClosed", &GameController::ControlsClosed},
          std::pair{"BindDrink", &GameController::BindDrink},
          std::pair{"BindSmash", &GameController::BindSmash},
          std::pair{"BindPause", &GameController::BindPause},
          std::pair{"ResetControls", &GameController::ResetControls},
          std::pair{"HowToOpened", &GameController::HowToOpened},
          std::pair{"HowToClosed", &GameController::HowToClosed},
          std::pair{"PrivacySettingsOpened", &GameController::PrivacySettingsOpened},
          std::pair{"PrivacySettingsClosed", &GameController::PrivacySettingsClosed},
          std::pair{"DeleteAnalyticsData", &GameController::DeleteAnalyticsData},
          std::pair{"OpenAchievements", &GameController::OpenAchievements},
          std::pair{"OpenHighscores", &GameController::OpenHighscores},
          std::pair{"ResolutionChange", &GameController::ResolutionChange},
          std::pair{"LanguageClicked", &GameController::LanguageClicked},
          std::pair{"RatingRateClicked", &GameController::RatingRateClicked},
          std::pair{"RatingLaterClicked", &GameController::RatingLaterClicked},
          std::pair{"RatingNoThanksClicked", &GameController::RatingNoThanksClicked}}) {
        Bind(scene, name, gc, handler);
    }
    scene.BindHandler("ToggleAnalyticsOptIn", [&gc](std::optional<int> optIn) {
        if (!optIn) {
            Log::Warning("ToggleAnalyticsOptIn needs 1 (opt in) or 0 (opt out)");
            return;
        }
        gc.ToggleAnalyticsOptIn(*optIn != 0);
    });

    // The player's presses on the action buttons, as `sim --input` and the bot make them.
    for (const char* action : {"wine", "water"}) {
        const std::string button = std::string(action) + "ActionButton";
        scene.BindHandler(action, [button](std::optional<int>) {
            const PlayerPress press = PressButtonAsPlayer(button);
            if (!press.reached) {
                Log::Info("press on " + button + " did not reach it: " + press.message);
            }
        });
    }
}

} // namespace bl::content
