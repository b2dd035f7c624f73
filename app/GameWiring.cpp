#include "app/GameWiring.h"

#include "content/Scenes.h"
#include "content/sounds/GameMixer.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/audio/SdlAudioBackend.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/physics/Physics.h"
#include "engine/platform/BrowserPage.h"
#include "engine/platform/DataFolder.h"
#include "engine/platform/HttpTransports.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/Engine.h"
#include "engine/services/AnalyticsService.h"
#include "engine/services/Services.h"
#include "engine/tween/TweenEngine.h"
#include "engine/ui/UISystem.h"
#include "game/Controls.h"
#include "game/GameManager.h"
#include "plix/singletons/PLIXFramework.h"
#include "plix/singletons/PLIXGameServicesController.h"
#include "plix/singletons/PLIXSettings.h"

namespace bl::app {

namespace {

// Every change of the store and every save, as `prefs` records.
void TracePrefs(PrefsOp op, std::string_view key, const PrefsValue* value) {
    if (!Trace::Enabled()) {
        return;
    }
    nlohmann::json fields;
    fields["op"] = op == PrefsOp::Set ? "set" : op == PrefsOp::Save ? "save" : "delete";
    fields["key"] = op == PrefsOp::Save ? nlohmann::json(nullptr) : nlohmann::json(std::string(key));
    fields["value"] = nullptr;
    if (value != nullptr) {
        if (const bool* b = std::get_if<bool>(value)) {
            fields["value"] = *b;
        } else if (const int32_t* i = std::get_if<int32_t>(value)) {
            fields["value"] = *i;
        }
    }
    Trace::Emit("prefs", fields);
}

// Every change of the store: traced, and a level's result (Level_N), the first progress a player has to
// lose, has the browser asked to keep the saved data.
void ObservePrefs(PrefsOp op, std::string_view key, const PrefsValue* value) {
    TracePrefs(op, key, value);
    if (op == PrefsOp::Set && key.starts_with("Level_")) {
        platform::browser::AskToKeepData();
    }
}

} // namespace

GameWiring::GameWiring(const GameConfig& config) {
    Time::Reset();
    Input::Reset();
    _prefs = std::make_unique<PlayerPrefs>(config.dataDir, LoadPrefsKey(AssetDir()));
    _prefs->Load();
    _prefs->SetObserver(ObservePrefs);
    PlayerPrefs::SetDefault(_prefs.get());
    _gameServices = std::make_unique<services::GameServicesClient>(
        config.dataDir, plix::GameServicesCatalog(), config.signIn);
    services::GameServicesClient::SetDefault(_gameServices.get());
    _analytics =
        std::make_unique<services::AnalyticsService>(config.dataDir, services::AnalyticsInitBehaviour{});
    services::AnalyticsService::SetDefault(_analytics.get());
    if (!config.servicesUrl.empty()) {
        services::HttpTransport* transport = config.transport;
        if (transport == nullptr) {
            _ownTransport = platform::MakeHttpTransport();
            transport = _ownTransport.get();
        }
        _server = std::make_unique<services::ServicesServer>(config.servicesUrl, *transport);
        _gameServices->UseServer(*_server);
        _analytics->UseServer(*_server);
    }
    _rating = std::make_unique<services::RatingPrompt>(config.dataDir, config.rating);
    services::RatingPrompt::SetDefault(_rating.get());
    _recorder = std::make_unique<game::ReplayRecorder>(config.replays);
    game::ReplayRecorder::SetCurrent(_recorder.get());
    _engine = std::make_unique<Engine>();
    // The recorder sees every frame begin, its components' steps begin, and the frame end.
    _engine->AddSystem(FramePhase::Input, [this] { _recorder->BeginFrame(); });
    _engine->AddSystem(FramePhase::Physics, [this] { _recorder->UpdatesBegin(); });
    _engine->AddSystem(FramePhase::Render, [this] { _recorder->EndFrame(); });
    _engine->AddSystem(FramePhase::Input, services::PollDefaultServices);
    // A countdown that ends while the app is in the background (no pause is taken during a countdown)
    // would start the level with nobody watching: the level pauses in its first frame instead.
    _engine->AddSystem(FramePhase::Input, [this] {
        if (_inBackground) {
            PauseIfPlaying();
        }
    });
    // The pause key or button (Escape and start unless the player chose others) and Android's back key
    // pause a running level.
    _engine->AddSystem(FramePhase::Input, [this] {
        const game::Controls& controls = game::Controls::Current();
        if (controls.Pressed(game::ControlAction::Pause) ||
            (Input::GetKeyDown(KeyCode::Back) && !controls.capturing())) {
            PauseIfPlaying();
        }
    });
    InstallPhysics(*_engine);
    InstallTweens(*_engine);
    InstallUI(*_engine);
    if (config.headless) {
        InstallAudio(*_engine, std::make_unique<NullAudioBackend>());
    } else {
        InstallAudio(*_engine, std::make_unique<SdlAudioBackend>());
    }
    content::RegisterScenes(*_engine);
}

GameWiring::~GameWiring() {
    // A level still being played is kept as left.
    _recorder->Finish();
    if (game::ReplayRecorder::Current() == _recorder.get()) {
        game::ReplayRecorder::SetCurrent(nullptr);
    }
    _engine.reset();
    PlayerPrefs::SetDefault(nullptr);
}

void GameWiring::FinishServices(double seconds) {
    if (!_server) {
        return;
    }
    _analytics->Flush();
    // Each answer may let the next request go (a sign-in, then the outbox); a request waiting out a
    // backoff is not due, and stays for the next run.
    for (int round = 0; round < 64; ++round) {
        services::PollDefaultServices();
        if (_server->InFlight() == 0) {
            return;
        }
        if (!_server->WaitAll(seconds)) {
            Log::Warning("Services: the server did not answer in time; what is unsent stays in the outbox");
            return;
        }
    }
}

void GameWiring::Start(bool fromStartScene) {
    SingletonTemplate<plix::PLIXSettings>::Set(
        [](GameObject&, plix::PLIXSettings& settings) { settings.SetAudioMixer(&content::GameMixer()); });
    plix::CreateFrameworkSingletons();
    _engine->LoadSceneNow(fromStartScene ? content::kPreloaderScene : content::kGameScene);
}

void GameWiring::PauseIfPlaying() {
    using State = game::GameManager::GameState;
    if (game::GameManager::HasInstance() && game::GameManager::Instance()->gameState == State::GAME) {
        if (Scene* scene = _engine->activeScene()) {
            if (const Scene::Handler* pause = scene->FindHandler("PauseGame")) {
                (*pause)(std::nullopt);
            }
        }
    }
}

void GameWiring::OnBackground(bool background) {
    Log::Info(background ? "Play: to the background: the level pauses, the audio pauses, progress is saved"
                         : "Play: back from the background");
    _inBackground = background;
    if (background) {
        PauseIfPlaying();
        if (AudioSystem* audio = AudioSystem::Current()) {
            audio->SetPaused(true);
        }
        PlayerPrefs::Default().Save();
    } else if (AudioSystem* audio = AudioSystem::Current()) {
        audio->SetPaused(false);
    }
}

std::filesystem::path ResolveDataDir(const std::string& override) {
    if (!override.empty()) {
        return override;
    }
    return platform::DefaultDataFolder();
}

} // namespace bl::app
