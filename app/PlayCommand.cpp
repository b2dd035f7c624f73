#include "app/GameWiring.h"
#include "app/Play.h"
#include "app/SimSummary.h"
#include "app/WindowSettings.h"
#include "content/Scenes.h"
#include "content/art/Icon.h"
#include "engine/core/Application.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/SystemPreferences.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/platform/BrowserPage.h"
#include "engine/platform/SdlPlatform.h"
#include "engine/platform/SystemLocales.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneScaleGovernor.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "game/GameManager.h"
#include "game/KXFrameRateCounter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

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

// Shows or hides the frame-rate overlay of the active scene, if it has one.
void ShowFrameRate(Engine& engine, bool show) {
    if (Scene* scene = engine.activeScene()) {
        for (const auto& object : scene->objects()) {
            if (object->GetComponent<game::KXFrameRateCounter>() != nullptr) {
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

} // namespace

struct PlaySession::Impl {
    PlayOptions options;
    platform::SdlPlatform platform;
    int status = 0;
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
    int logSink = -1;
    double nextSample = 0.0;
    bool finished = false;
    bool levelStarted = false;
    std::filesystem::path dataDir;
    WindowSettings settings;

    explicit Impl(const PlayOptions& o) : options(o), showFps(o.showFps) {}

    void WriteRecord(std::string_view type, const nlohmann::json& fields) {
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
        if (!pendingRecords.empty()) {
            pendingRecords.pop_back();
            platform::browser::PrintLines(pendingRecords);
            pendingRecords.clear();
        }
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
        GameConfig config{dataDir, false};
        config.servicesUrl = options.servicesUrl;
        config.language = options.language;
        config.systemLanguage = true;
        wiring.emplace(config);
        renderer.emplace(AssetDir() / "fonts");
        if (!renderer->ready()) {
            std::fprintf(stderr, "bottleline: the renderer could not start (see the log above)\n");
            return 1;
        }
        platform.onContextLost = [this] { renderer->ContextLost(); };
        platform.onContextRestored = [this] { renderer->ContextRestored(); };
        platform.onBackground = [this](bool background) { wiring->OnBackground(background); };
        wiring->engine().AddSystem(FramePhase::Render, [this] {
            // A page whose WebGL context is lost draws nothing until it is back; the game plays on.
            if (platform.contextLost()) {
                return;
            }
            const glm::ivec2 drawable = platform.drawableSize();
            renderer->RenderFrame(drawable.x, drawable.y);
            platform.Present();
        });
        if (options.level >= 1 && options.level <= 16) {
            PlayerPrefs::Default().SetInt("UnlockedLevelIndex", options.level - 1);
            PlayerPrefs::Default().Save();
            wiring->engine().AddSystem(FramePhase::Input, [this] { StartLevelOnce(); });
        }
        wiring->Start(true);
        return 0;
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
        if (options.trace && options.sampleSeconds > 0.0 && playedSeconds + 1e-9 >= nextSample) {
            nextSample = playedSeconds + options.sampleSeconds;
            WriteRecord("sample", SampleFields());
        }
        const double workSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - workStart).count();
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

bool PlaySession::Frame(double frameSeconds, double shownAfterSeconds) {
    _impl->inFrame = true;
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
    while (session.Frame(frameSeconds)) {
        frameSeconds = session.platform().EndFrame();
    }
    session.Finish();
    return 0;
}

} // namespace bl::app
