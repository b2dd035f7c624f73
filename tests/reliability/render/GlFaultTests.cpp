// The game drawn as it plays, under faults of the GPU and the window: the GL context lost in the middle of
// a level, the window shrunk to 1×1 and grown back, and the window minimised. The platform is the real SDL
// one on SDL's offscreen video driver, with the renderer and the background handling the game itself
// uses; the bot plays the level to its end and every bottle is accounted for.
#include "../LevelDriver.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/platform/InputMapping.h"
#include "engine/platform/SdlPlatform.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace bl::reliability {
namespace {

// Large enough that the action buttons never pass under the pause button, which takes presses over them.
constexpr int kWidth = 960;
constexpr int kHeight = 540;
// Frames are drawn now and then; every frame would make a level take minutes on a software renderer.
constexpr long kDrawEvery = 20;

struct PictureDifference {
    long channels = 0;
    int largest = 0;
};

PictureDifference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    PictureDifference d;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const int delta = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
        d.channels += delta != 0 ? 1 : 0;
        d.largest = std::max(d.largest, delta);
    }
    return d;
}

void PushEvent(Uint32 type, Uint8 windowEvent = 0) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_WINDOWEVENT) {
        event.window.event = windowEvent;
        event.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    }
    SDL_PushEvent(&event);
}

class GlFaults : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Reset();
        Log::SetEchoToStderr(false);
        platform = std::make_unique<platform::SdlPlatform>();
        platform::WindowOptions window;
        window.offscreen = true;
        window.width = kWidth;
        window.height = kHeight;
        if (!platform->Open(window)) {
            GTEST_SKIP() << "no offscreen GLES 3 window: " << platform->error();
        }
        Screen::SetDisplay({kWidth, kHeight});
        sdlWindow = SDL_GL_GetCurrentWindow();
        game = std::make_unique<app::GameWiring>(app::GameConfig{folder.path(), true});
        renderer = std::make_unique<Renderer>(AssetDir() / "fonts");
        ASSERT_TRUE(renderer->ready());
        platform->onContextLost = [this] {
            ++lost;
            renderer->ContextLost();
        };
        platform->onContextRestored = [this] {
            ++restored;
            renderer->ContextRestored();
        };
        platform->onBackground = [this](bool background) { game->OnBackground(background); };
        // As play draws: into the window's drawable, whatever its size; 0 × 0 draws the target only.
        game->engine().AddSystem(FramePhase::Render, [this] {
            if (drawThisFrame) {
                const glm::ivec2 drawable = platform->drawableSize();
                renderer->RenderFrame(drawable.x, drawable.y);
                platform->Present();
                ++drawn;
            }
        });
    }
    void TearDown() override {
        renderer.reset();
        game.reset();
        platform.reset();
        Application::Reset();
        Screen::SetSize(1920, 1080);
        Screen::SetDisplay({1920, 1080});
    }

    // The frame as it stands, drawn into the render target and read back.
    std::vector<uint8_t> Picture() {
        renderer->RenderFrame(0, 0);
        int w = 0, h = 0;
        std::vector<uint8_t> pixels = renderer->ReadTarget(w, h);
        EXPECT_EQ(w, Screen::width());
        EXPECT_EQ(h, Screen::height());
        return pixels;
    }

    // Before each frame of PlayLevel: the platform's events, then whether this frame is drawn.
    void PumpAndChoose(long frame) {
        platform->PumpEvents();
        drawThisFrame = frame % kDrawEvery == 0;
    }

    Folder folder{"bl-gl-fault"};
    std::unique_ptr<platform::SdlPlatform> platform;
    std::unique_ptr<app::GameWiring> game;
    std::unique_ptr<Renderer> renderer;
    SDL_Window* sdlWindow = nullptr;
    bool drawThisFrame = false;
    int drawn = 0;
    int lost = 0;
    int restored = 0;
};

TEST_F(GlFaults, AContextLostInTheMiddleOfALevelIsRebuiltAndTheLevelGoesOn) {
    OpenAtLevel(*game, 3);
    std::vector<uint8_t> before, after;
    RenderStats statsBefore, statsAfter;
    const LevelResult result = PlayLevel(*game, Fixed60, [&](long frame) {
        PumpAndChoose(frame);
        if (frame != 700) {
            return;
        }
        ASSERT_EQ(GameManager::Instance()->gameState.value(), State::GAME);
        before = Picture();
        statsBefore = renderer->stats();
        // The system takes the context away, as a phone may while the app is away; the platform finds out
        // when the app comes back to the foreground.
        SDL_GL_DeleteContext(SDL_GL_GetCurrentContext());
        PushEvent(SDL_APP_DIDENTERFOREGROUND);
        platform->PumpEvents();
        ASSERT_EQ(lost, 1);
        ASSERT_EQ(restored, 1);
        ASSERT_TRUE(renderer->ready());
        // Nothing moved in between, so the rebuilt resources draw the same picture.
        after = Picture();
        statsAfter = renderer->stats();
    });
    EXPECT_EQ(result.state, State::FINISHED);
    EXPECT_EQ(result.badAccountingFrame, -1);
    EXPECT_EQ(GameManager::Instance()->GetScore(GameManager::LevelKey(2)), 100);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(after.size(), before.size());
    // The same picture, up to the rounding of a few texels of a translucent image uploaded anew (about a
    // dozen channels one level apart, of two million).
    const PictureDifference difference = Compare(before, after);
    EXPECT_LE(difference.largest, 1);
    EXPECT_LT(difference.channels, static_cast<long>(before.size() / 10000));
    EXPECT_EQ(statsAfter.drawCalls, statsBefore.drawCalls);
    EXPECT_EQ(statsAfter.meshInstances, statsBefore.meshInstances);
    EXPECT_GT(statsAfter.meshInstances, 0);
    EXPECT_GT(statsAfter.uiQuads, 0);
    // Frames went on being drawn after it; the last one still draws the scene.
    EXPECT_GT(drawn, static_cast<int>(result.frames / kDrawEvery) - 2);
    EXPECT_GT(renderer->stats().meshInstances, 0);
}

TEST_F(GlFaults, AWindowOf1x1AndAMinimisedOneDrawSafelyAndAMinimisedOnePausesTheLevel) {
    OpenAtLevel(*game, 4);
    std::vector<uint8_t> reference;
    long pausedAt = -1;
    float barAtPause = 0.0f;
    std::string nonFinite;
    const LevelResult result = PlayLevel(*game, Fixed60, [&](long frame) {
        PumpAndChoose(frame);
        Scene& scene = *game->engine().activeScene();
        if (nonFinite.empty()) {
            nonFinite = FirstNonFinitePlace(scene);
        }
        const Transform& bar = scene.Find("bottlesContainer")->transform();
        if (frame == 600) {
            ASSERT_EQ(GameManager::Instance()->gameState.value(), State::GAME);
            SDL_SetWindowSize(sdlWindow, 1, 1);
        }
        if (frame > 600 && frame < 650) {
            // A tiny window is still in front: the level runs, every frame is drawn into it, and a touch
            // in it lands on the screen's pixels.
            drawThisFrame = true;
            const glm::ivec2 drawable = platform->drawableSize();
            const glm::vec2 p = platform::WindowPointToScreen({0.5f, 0.5f}, {1, 1}, drawable,
                                                              {Screen::width(), Screen::height()});
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            EXPECT_EQ(GameManager::Instance()->gameState.value(), State::GAME);
        }
        if (frame == 650) {
            SDL_SetWindowSize(sdlWindow, kWidth, kHeight);
        }
        if (frame == 700) {
            int saves = 0;
            Trace::Sink sink = [&](std::string_view type, const nlohmann::json& fields) {
                saves += type == "prefs" && fields.value("op", "") == "save" ? 1 : 0;
            };
            Trace::SetSink(&sink);
            PushEvent(SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED);
            platform->PumpEvents();
            Trace::SetSink(nullptr);
            // Going to the background saves, so that nothing is lost if the system ends the app there.
            EXPECT_EQ(saves, 1);
            pausedAt = frame;
            barAtPause = bar.position().z;
            EXPECT_EQ(GameManager::Instance()->gameState.value(), State::PAUSE);
        }
        if (frame > 700 && frame < 900) {
            // Minimised: nothing to draw into but the target, and the level stands still.
            drawThisFrame = true;
            EXPECT_EQ(bar.position().z, barAtPause);
            EXPECT_EQ(GameManager::Instance()->gameState.value(), State::PAUSE);
        }
        if (frame == 900) {
            PushEvent(SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED);
            platform->PumpEvents();
            // Back in front the pause overlay waits for the player.
            EXPECT_EQ(GameManager::Instance()->gameState.value(), State::PAUSE);
            reference = Picture();
            CallHandler(*game, "PauseGame");
        }
    });
    EXPECT_EQ(pausedAt, 700);
    EXPECT_EQ(nonFinite, "");
    EXPECT_EQ(result.state, State::FINISHED);
    EXPECT_EQ(result.badAccountingFrame, -1);
    EXPECT_EQ(GameManager::Instance()->GetScore(GameManager::LevelKey(3)), 100);
    // The canvases still cover the screen, and the picture is drawn at the screen's size.
    for (Canvas* canvas : Canvas::enabledCanvases()) {
        if (canvas->isRootCanvas()) {
            const Rect r = canvas->rectTransform()->rect();
            EXPECT_EQ(r.size, glm::vec2(Screen::width(), Screen::height())) << canvas->gameObject().name();
        }
    }
    EXPECT_EQ(reference.size(), static_cast<size_t>(Screen::width()) * static_cast<size_t>(Screen::height()) * 4);
}

} // namespace
} // namespace bl::reliability
