#include "app/GameWiring.h"
#include "app/Play.h"
#include "app/WindowSettings.h"
#include "content/art/Icon.h"
#include "engine/core/Application.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/platform/SdlPlatform.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneScaleGovernor.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "game/GameManager.h"
#include "game/KXFrameRateCounter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace bl::app {
namespace {

// The window's icon, painted for it; window managers scale it to what they show.
constexpr int kWindowIconSize = 128;

// The smallest share of the render size at which play draws its 3D scene to hold the frame rate.
constexpr float kPlaySceneScaleFloor = 0.6f;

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

} // namespace

int RunPlay(const PlayOptions& options) {
    const std::filesystem::path dataDir = ResolveDataDir(options.dataDir);
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        std::fprintf(stderr, "bottleline: cannot create the data folder %s: %s\n", dataDir.c_str(),
                     ec.message().c_str());
        return 1;
    }
    // The window opens as the player left it; --windowed and --size speak for this run.
    WindowSettings settings = LoadWindowSettings(dataDir);
    platform::SdlPlatform platform;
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
    auto keepWindowSettings = [&] {
        const glm::ivec2 size = platform.windowedSize();
        settings.width = size.x;
        settings.height = size.y;
        SaveWindowSettings(dataDir, settings);
    };
    platform.onFullScreenChanged = [&](bool fullScreen) {
        settings.fullScreen = fullScreen;
        keepWindowSettings();
    };
    GameWiring wiring(GameConfig{dataDir, false});
    Engine& engine = wiring.engine();
    Renderer renderer(AssetDir() / "fonts");
    if (!renderer.ready()) {
        std::fprintf(stderr, "bottleline: the renderer could not start (see the log above)\n");
        return 1;
    }
    platform.onContextLost = [&] { renderer.ContextLost(); };
    platform.onContextRestored = [&] { renderer.ContextRestored(); };
    platform.onBackground = [&](bool background) { wiring.OnBackground(background); };
    engine.AddSystem(FramePhase::Render, [&] {
        const glm::ivec2 drawable = platform.drawableSize();
        renderer.RenderFrame(drawable.x, drawable.y);
        platform.Present();
    });

    wiring.Start(true);
    bool showFps = options.showFps;
    const Scene* overlayScene = nullptr;
    double frameSeconds = 1.0 / 60.0;
    long frames = 0;
    double playedSeconds = 0.0;
    // With --fps the rate is also printed every few seconds, to measure a run without looking at it.
    constexpr double kReportSeconds = 5.0;
    long reportFrames = 0;
    double reportSeconds = 0.0;
    // Where drawing cannot keep up with the target frame rate (software GL), the 3D scene is drawn
    // smaller until it does; the canvases keep their full sharpness.
    SceneScaleGovernor sceneScale(kPlaySceneScaleFloor);
    while (platform.PumpEvents()) {
        const auto workStart = std::chrono::steady_clock::now();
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
        engine.Frame(frameSeconds);
        const double workSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - workStart).count();
        const int target = Application::targetFrameRate();
        renderer.SetSceneScale(sceneScale.Update(workSeconds, target > 0 ? 1.0 / target : 0.0));
        frameSeconds = platform.EndFrame();
        ++frames;
        playedSeconds += frameSeconds;
        ++reportFrames;
        reportSeconds += frameSeconds;
        if (options.showFps && reportSeconds >= kReportSeconds) {
            const glm::ivec2 drawable = platform.drawableSize();
            std::fprintf(
                stderr,
                "bottleline: %.1f frames per second over the last %.1f s (target %d), drawn at %d x %d "
                "into %d x %d, the 3D scene at %.0f %%\n",
                static_cast<double>(reportFrames) / reportSeconds, reportSeconds,
                Application::targetFrameRate(), Screen::width(), Screen::height(), drawable.x, drawable.y,
                static_cast<double>(renderer.sceneScale()) * 100.0);
            reportFrames = 0;
            reportSeconds = 0.0;
        }
    }
    PlayerPrefs::Default().Save();
    keepWindowSettings();
    if (playedSeconds > 0.0) {
        std::fprintf(stderr, "bottleline: %ld frames in %.1f s, %.2f frames per second (target %d)\n", frames,
                     playedSeconds, static_cast<double>(frames) / playedSeconds,
                     Application::targetFrameRate());
    }
    return 0;
}

} // namespace bl::app
