#include "app/GameWiring.h"
#include "app/Play.h"
#include "app/ReplayView.h"
#include "app/SimSummary.h"
#include "app/WindowSettings.h"
#include "content/Scenes.h"
#include "content/art/Icon.h"
#include "engine/core/Application.h"
#include "engine/core/Input.h"
#include "engine/core/Language.h"
#include "engine/core/LateAssets.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/SystemPreferences.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/platform/BrowserPage.h"
#include "engine/platform/FrameSnapper.h"
#include "engine/platform/SdlPlatform.h"
#include "engine/platform/SystemLocales.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneScaleGovernor.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "game/GameManager.h"
#include "game/KXFrameRateCounter.h"
#include "game/ReplayStore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace bl::app {
namespace {

// The window's icon, painted for it; window managers scale it to what they show.
constexpr int kWindowIconSize = 128;

// The smallest share of the render size at which play draws its 3D scene to hold the frame rate.
constexpr float kPlaySceneScaleFloor = 0.6f;
// With --fps the rate is also printed every few seconds, to measure a run without looking at it.
constexpr double kReportSeconds = 5.0;

// Calls a handler the active scene binds, as its button would.
void CallHandler(Engine& engine, const char* name) {
    if (Scene* scene = engine.activeScene()) {
        if (const Scene::Handler* handler = scene->FindHandler(name)) {
            (*handler)(std::nullopt);
        }
    }
}

bool LevelRunning() {
    using State = game::GameManager::GameState;
    return game::GameManager::HasInstance() && game::GameManager::Instance()->gameState == State::GAME;
}

// Shows or hides the frame-rate overlay of the active scene, if it has one. Shown to measure the game as it
// plays, it keeps the frame rate and render size in force, which its start would set otherwise.
void ShowFrameRate(Engine& engine, bool show) {
    if (Scene* scene = engine.activeScene()) {
        for (const auto& object : scene->objects()) {
            if (auto* counter = object->GetComponent<game::KXFrameRateCounter>()) {
                if (show && !object->activeSelf()) {
                    counter->limitFramerate = true;
                    counter->frameLimit = Application::targetFrameRate();
                    counter->maxScreenWidth = Screen::width();
                }
                object->SetActive(show);
            }
        }
    }
}

// Every root canvas stands back from the screen's edges by the platform's insets; the fade canvas
// (above all) keeps covering the whole screen, notch included.
void ApplySafeArea(const platform::SdlPlatform& platform) {
    const glm::vec4 inset = platform.safeArea();
    const SafeAreaInsets insets{inset.x, inset.y, inset.z, inset.w};
    for (Canvas* canvas : Canvas::enabledCanvases()) {
        if (!canvas->aboveAll() && canvas->isRootCanvas()) {
            canvas->SetSafeArea(insets);
        }
    }
}

double Round6(double t) { return std::round(t * 1e6) / 1e6; }

// The logbook's canvas and the result screen's, which the game's link buttons follow.
constexpr std::string_view kBookCanvas = "bookCanvas";
constexpr std::string_view kResultCanvas = "gameOverCanvas";

// A named object of a scene looked for once and kept while it lives, rather than searched for among all the
// scene's objects every frame; looked for again in another scene, or once it is destroyed.
struct KeptObject {
    GameObject* object = nullptr;
    std::weak_ptr<const void> life;

    GameObject* In(Scene& scene, std::string_view name) {
        if (object == nullptr || life.expired() || object->destroyed() || &object->scene() != &scene) {
            object = scene.Find(name);
            life = object != nullptr ? object->lifetime() : std::weak_ptr<const void>{};
        }
        return object;
    }
};

} // namespace

struct PlaySession::Impl {
    PlayOptions options;
    platform::SdlPlatform platform;
    int status = 0;
    // With a replay: the view that plays it (it outlives the game, which plays in its folder), and in
    // drawFrame whether the frame that runs is one to draw (at double speed only the second of two is).
    std::unique_ptr<ReplayView> replayView;
    std::optional<GameWiring> wiring;
    std::optional<Renderer> renderer;
    bool showFps = false;
    const Scene* overlayScene = nullptr;
    // Where drawing cannot keep up with the target frame rate (software GL), the 3D scene is drawn
    // smaller until it does; the canvases keep their full sharpness.
    SceneScaleGovernor sceneScale{kPlaySceneScaleFloor};
    long frames = 0;
    double playedSeconds = 0.0;
    long reportFrames = 0;
    double reportSeconds = 0.0;
    // The trace: records stamped with the real time played and the frame.
    Trace::Sink traceSink;
    // The records written in the browser since the last flush, a line each, and whether a frame runs.
    std::string pendingRecords;
    bool inFrame = false;
    // Seconds of the current frame spent on the trace (making, writing and printing its records), kept
    // apart from the game's work: a player never runs with a trace, so neither the scene-scale governor
    // nor the browser's frame figures count it.
    double traceSeconds = 0.0;
    int traceDepth = 0;
    int logSink = -1;
    double nextSample = 0.0;
    bool finished = false;
    bool levelStarted = false;
    std::filesystem::path dataDir;
    WindowSettings settings;
    bool drawFrame = true;
    // The level whose best run the player asked to watch (-1: none), and the level it is watched from.
    int32_t watchLevel = -1;
    int32_t watchingFrom = -1;

    explicit Impl(const PlayOptions& o) : options(o), showFps(o.showFps) {}

    // Runs `work` on the trace's clock (only the outermost call counts, records can nest).
    template <typename Work>
    void OnTraceClock(Work&& work) {
        if (traceDepth++ > 0) {
            work();
            --traceDepth;
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        work();
        --traceDepth;
        traceSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void WriteRecord(std::string_view type, const nlohmann::json& fields) {
        OnTraceClock([&] { WriteRecordNow(type, fields); });
    }

    void WriteRecordNow(std::string_view type, const nlohmann::json& fields) {
        nlohmann::ordered_json record;
        record["t"] = Round6(playedSeconds);
        record["frame"] = frames;
        record["type"] = type;
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            record[it.key()] = it.value();
        }
        if (platform::browser::InBrowser()) {
            pendingRecords += record.dump();
            pendingRecords += '\n';
            // Outside a frame (the page hidden, closing) there may be no frame to come soon.
            if (!inFrame) {
                FlushRecords();
            }
            return;
        }
        std::fputs((record.dump() + "\n").c_str(), stdout);
        std::fflush(stdout);
    }

    // In the browser a frame's records reach the console together, at the frame's end: each console
    // message costs the page far more than its text (the browser records where it came from), and stdout
    // would pass the text on a character at a time.
    void FlushRecords() {
        if (pendingRecords.empty()) {
            return;
        }
        OnTraceClock([&] {
            pendingRecords.pop_back();
            platform::browser::PrintLines(pendingRecords);
            pendingRecords.clear();
        });
    }

    void StartTrace() {
        traceSink = [this](std::string_view type, nlohmann::json fields) { WriteRecord(type, fields); };
        Trace::SetSink(&traceSink);
        logSink = Log::AddSink([this](LogLevel, std::string_view text) { WriteRecord("log", {{"text", std::string(text)}}); });
        Time::SetTimeScaleObserver([](float scale) {
            if (Trace::Enabled()) {
                Trace::Emit("timescale", {{"value", scale}});
            }
        });
    }

    void StopTrace() {
        if (Trace::Enabled() && options.trace) {
            Trace::SetSink(nullptr);
            Time::SetTimeScaleObserver(nullptr);
        }
        if (logSink >= 0) {
            Log::RemoveSink(logSink);
            logSink = -1;
        }
    }

    int Open() {
        dataDir = ResolveDataDir(options.dataDir);
        std::error_code ec;
        std::filesystem::create_directories(dataDir, ec);
        if (ec) {
            std::fprintf(stderr, "bottleline: cannot create the data folder %s: %s\n", dataDir.c_str(),
                         ec.message().c_str());
            return 1;
        }
        // The window opens as the player left it; --windowed and --size speak for this run.
        settings = LoadWindowSettings(dataDir);
        platform::WindowOptions window;
        window.windowed = options.windowed || !settings.fullScreen;
        window.width = settings.width;
        window.height = settings.height;
        if (options.width > 0 && options.height > 0) {
            window.width = options.width;
            window.height = options.height;
        }
        const float notch = static_cast<float>(options.safeArea);
        window.safeArea = {notch, 0.0f, notch, 0.0f};
        window.iconSize = kWindowIconSize;
        window.icon = content::art::PaintIcon(kWindowIconSize);
        if (!platform.Open(window)) {
            std::fprintf(stderr, "bottleline: %s\n", platform.error().c_str());
            return 1;
        }
        platform.onFullScreenChanged = [this](bool fullScreen) {
            settings.fullScreen = fullScreen;
            KeepWindowSettings();
        };
        if (options.trace) {
            StartTrace();
        }
        SystemPreferences::SetPreferredLanguages(platform::PreferredLanguages());
        if (!OpenGame(options.replay, -1)) {
            return 1;
        }
        renderer.emplace(AssetDir() / "fonts");
        if (!renderer->ready()) {
            std::fprintf(stderr, "bottleline: the renderer could not start (see the log above)\n");
            return 1;
        }
        platform.onContextLost = [this] { renderer->ContextLost(); };
        platform.onContextRestored = [this] { renderer->ContextRestored(); };
        platform.onBackground = [this](bool background) { wiring->OnBackground(background); };
        if (options.level >= 1 && options.level <= 16 && !replayView) {
            PlayerPrefs::Default().SetInt("UnlockedLevelIndex", options.level - 1);
            PlayerPrefs::Default().Save();
            wiring->engine().AddSystem(FramePhase::Input, [this] { StartLevelOnce(); });
        }
        if (replayView) {
            StartReplay();
            return 0;
        }
        wiring->Start(true);
        return 0;
    }

    // Makes the game: the player's own in the data folder, or with `replay` a recorded run playing in a
    // folder of its own (offline, no rating prompt). `logbookLevel` >= 0 opens the player's game on the
    // logbook at that level, as a run watched from there ends. The caller starts it.
    bool OpenGame(std::shared_ptr<const game::Replay> replay, int32_t logbookLevel) {
        // A run watched from the game is shown in the language the player is using.
        const std::string languageInUse = wiring ? std::string(lang::Current().code) : options.language;
        wiring.reset();
        replayView.reset();
        GameConfig config{dataDir, false};
        config.servicesUrl = options.servicesUrl;
        config.language = options.language;
        config.systemLanguage = true;
        config.replays.dataDir = dataDir;
        config.replays.source =
            platform::browser::InBrowser() ? game::ReplaySource::Browser : game::ReplaySource::Desktop;
        if (replay) {
            replayView = std::make_unique<ReplayView>(replay);
            if (replayView->dataDir().empty()) {
                std::fprintf(stderr, "bottleline: cannot make a folder to play the replay in\n");
                replayView.reset();
                return false;
            }
            config = replayView->WatchConfig(config, languageInUse);
        }
        wiring.emplace(config);
        Engine& engine = wiring->engine();
        engine.AddSystem(FramePhase::Render, [this] {
            // A page whose WebGL context is lost draws nothing until it is back; the game plays on.
            if (platform.contextLost() || !drawFrame) {
                return;
            }
            const glm::ivec2 drawable = platform.drawableSize();
            renderer->RenderFrame(drawable.x, drawable.y);
            platform.Present();
        });
        if (replayView) {
            replayView->Install(*wiring);
            return true;
        }
        // The logbook's WATCH on the pages of levels with a best run, shown as the logbook opens; in the
        // browser a link to the run just ended on the result screen.
        engine.AddSystem(FramePhase::Input, [this, book = KeptObject{}, result = KeptObject{}, shown = false,
                                             resultShown = false]() mutable {
            Scene* scene = wiring->engine().activeScene();
            if (scene == nullptr || book.In(*scene, kBookCanvas) == nullptr ||
                result.In(*scene, kResultCanvas) == nullptr) {
                return;
            }
            if (book.object->activeInHierarchy() && !shown) {
                ShowLogbookReplayButtons(*scene, dataDir, [this](int32_t level) { watchLevel = level; });
            }
            shown = book.object->activeInHierarchy();
            if (result.object->activeInHierarchy() && !resultShown) {
                ShowResultLinkButton(*scene, wiring->recorder().lastRun());
            }
            resultShown = result.object->activeInHierarchy();
        });
        if (logbookLevel >= 0) {
            engine.AddSystem(FramePhase::Input, [this, logbookLevel, done = false]() mutable {
                Scene* scene = wiring->engine().activeScene();
                if (done || scene == nullptr || scene->name() != content::kGameScene) {
                    return;
                }
                done = true;
                game::GameManager::Instance()->SetCurrentLevelIndex(logbookLevel);
                CallHandler(wiring->engine(), "LogbookClicked");
            });
        }
        return true;
    }

    // The player pressed WATCH on a logbook page: the game is put away (saved) and the level's best run
    // plays; as it ends the game comes back on the logbook at that level.
    void WatchBestRun(int32_t level) {
        std::optional<std::vector<uint8_t>> bytes = game::ReplayStore(dataDir).BestBytes(level);
        game::ReplayDecodeError error;
        std::optional<game::Replay> replay = bytes ? game::DecodeReplay(*bytes, error) : std::nullopt;
        if (!replay) {
            return;
        }
        PlayerPrefs::Default().Save();
        watchingFrom = level;
        if (!OpenGame(std::make_shared<const game::Replay>(std::move(*replay)), -1)) {
            watchingFrom = -1;
            OpenGame(nullptr, level);
            wiring->Start(false);
            return;
        }
        StartReplay();
    }

    // A replay opens on the game scene, or, while the browser's clips and sprites are still on their way,
    // on the start scene, which waits for them.
    void StartReplay() { wiring->Start(!LateAssets::arrived()); }

    // Back from a run watched from the logbook, or from a link's run in the browser (to the menu).
    void EndWatching() {
        const int32_t level = watchingFrom;
        watchingFrom = -1;
        platform::browser::ClearPageFragment();
        OpenGame(nullptr, level);
        wiring->Start(level < 0);
    }

    // A frame of the replay: the viewer's controls, then as many of the run's frames as its speed asks,
    // each taking its recorded step; while paused, the screen is drawn again as it stands. A run watched
    // from the logbook (or opened from a link in the browser) ends back in the game; `bottleline replay`
    // ends when it is left.
    bool ReplayFrame() {
        replayView->ReadControls();
        if (replayView->over()) {
            if (watchingFrom < 0 && !platform::browser::InBrowser()) {
                return false;
            }
            EndWatching();
            return true;
        }
        ApplySafeArea(platform);
        const int runFrames = replayView->FramesNow();
        Engine& engine = wiring->engine();
        for (int i = 0; i < runFrames; ++i) {
            drawFrame = i + 1 == runFrames;
            const double step = replayView->BeginFrame();
            ++frames;
            playedSeconds += step;
            engine.Frame(step);
        }
        drawFrame = true;
        if (runFrames == 0 && !platform.contextLost()) {
            const glm::ivec2 drawable = platform.drawableSize();
            renderer->RenderFrame(drawable.x, drawable.y);
            platform.Present();
        }
        return !platform.quitRequested() && !Application::quitRequested();
    }

    // The asked-for level starts in the first frame of the game scene, as `sim --level` does.
    void StartLevelOnce() {
        Engine& engine = wiring->engine();
        Scene* scene = engine.activeScene();
        if (levelStarted || scene == nullptr || scene->name() != content::kGameScene) {
            return;
        }
        levelStarted = true;
        if (options.trace) {
            WriteRecord("call", {{"name", "ContinueGameClicked"}, {"arg", nullptr}});
        }
        CallHandler(engine, "ContinueGameClicked");
    }

    bool Frame(double frameSeconds, double shownAfterSeconds) {
        if (status != 0 || finished) {
            return false;
        }
        if (!platform.PumpEvents()) {
            return false;
        }
        if (replayView) {
            return ReplayFrame();
        }
        const auto workStart = std::chrono::steady_clock::now();
        Engine& engine = wiring->engine();
        if (Input::GetKeyDown(KeyCode::F)) {
            showFps = !showFps;
            overlayScene = nullptr;
        }
        if (engine.activeScene() != overlayScene) {
            overlayScene = engine.activeScene();
            ShowFrameRate(engine, showFps);
        }
        ApplySafeArea(platform);
        platform.SetKeysHideCursor(LevelRunning());
        ++frames;
        playedSeconds += frameSeconds;
        engine.Frame(frameSeconds);
        if (watchLevel >= 0) {
            const int32_t level = std::exchange(watchLevel, -1);
            WatchBestRun(level);
            return true;
        }
        if (options.trace && options.sampleSeconds > 0.0 && playedSeconds + 1e-9 >= nextSample) {
            nextSample = playedSeconds + options.sampleSeconds;
            OnTraceClock([&] { WriteRecord("sample", SampleFields()); });
        }
        const double workSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - workStart).count() -
            traceSeconds;
        const int target = Application::targetFrameRate();
        const double period = target > 0 ? 1.0 / target : 0.0;
        double load = workSeconds;
        // A frame shown a good deal later than its period waited for drawing done elsewhere (capped, so
        // that a page coming back from the background does not count as one enormous frame).
        if (period > 0.0 && shownAfterSeconds > period * 1.1) {
            load = std::max(load, std::min(shownAfterSeconds, period * 2.0));
        }
        renderer->SetSceneScale(sceneScale.Update(load, period));
        ++reportFrames;
        reportSeconds += frameSeconds;
        if (options.showFps && reportSeconds >= kReportSeconds) {
            const glm::ivec2 drawable = platform.drawableSize();
            std::fprintf(
                stderr,
                "bottleline: %.1f frames per second over the last %.1f s (target %d), drawn at %d x %d "
                "into %d x %d, the 3D scene at %.0f %%\n",
                static_cast<double>(reportFrames) / reportSeconds, reportSeconds, target, Screen::width(),
                Screen::height(), drawable.x, drawable.y, static_cast<double>(renderer->sceneScale()) * 100.0);
            reportFrames = 0;
            reportSeconds = 0.0;
        }
        return !platform.quitRequested() && !Application::quitRequested();
    }

    void KeepWindowSettings() {
        const glm::ivec2 size = platform.windowedSize();
        settings.width = size.x;
        settings.height = size.y;
        SaveWindowSettings(dataDir, settings);
    }

    void Finish() {
        if (finished) {
            return;
        }
        finished = true;
        if (status == 0) {
            PlayerPrefs::Default().Save();
            KeepWindowSettings();
        }
        if (playedSeconds > 0.0) {
            std::fprintf(stderr, "bottleline: %ld frames in %.1f s, %.2f frames per second (target %d)\n", frames,
                         playedSeconds, static_cast<double>(frames) / playedSeconds,
                         Application::targetFrameRate());
        }
        StopTrace();
    }
};

PlaySession::PlaySession(const PlayOptions& options) : _impl(std::make_unique<Impl>(options)) {
    _impl->status = _impl->Open();
    _impl->FlushRecords();
}

// The renderer goes first, then the game, then the window (the order of Impl's members).
PlaySession::~PlaySession() { _impl->Finish(); }

int PlaySession::status() const { return _impl->status; }

double PlaySession::traceSeconds() const {
    return _impl->traceSeconds;
}

bool PlaySession::Frame(double frameSeconds, double shownAfterSeconds) {
    _impl->inFrame = true;
    _impl->traceSeconds = 0.0;
    const bool more = _impl->Frame(frameSeconds, shownAfterSeconds);
    _impl->inFrame = false;
    _impl->FlushRecords();
    return more;
}

void PlaySession::Finish() {
    _impl->Finish();
    _impl->FlushRecords();
}

platform::SdlPlatform& PlaySession::platform() { return _impl->platform; }

int RunPlay(const PlayOptions& options) {
    PlaySession session(options);
    if (session.status() != 0) {
        return session.status();
    }
    double frameSeconds = 1.0 / 60.0;
    // Each frame's step, snapped to the display's refresh as SDL reports it (0 Hz: not known).
    platform::FrameSnapper snapper;
    while (session.Frame(frameSeconds)) {
        const int hz = Screen::currentResolution().refreshRate;
        snapper.SetRefreshPeriod(hz > 0 ? 1.0 / hz : 0.0);
        frameSeconds = snapper.Step(session.platform().EndFrame());
    }
    session.Finish();
    return 0;
}

} // namespace bl::app
