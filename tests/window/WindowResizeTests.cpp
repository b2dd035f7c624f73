// The desktop window resized in the middle of a level, as a player drags its edge: the real SDL platform in
// a real X window (run under xvfb-run, resized with xdotool), with the renderer and the game play uses.
// The screens are laid out again for the new size within a few frames of the window manager's word, fill
// the window with no black bars, the action buttons fit and take a click where they are, and the level
// (played by the perfect bot) goes on to its end with every bottle accounted for.
#include "../reliability/LevelDriver.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/platform/SdlPlatform.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIAutomation.h"
#include "engine/ui/UIGeometry.h"
#include "engine/ui/UISystem.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bl::reliability {
namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kResizedWidth = 1280;
constexpr int kResizedHeight = 560;

// Rows at the top and bottom and columns at the left and right of an RGBA picture (bottom row first)
// that are black all along: the bars of a picture that does not fill its window.
struct Bars {
    int top = 0, bottom = 0, left = 0, right = 0;
    int largest() const { return std::max({top, bottom, left, right}); }
};

Bars BarsOf(const std::vector<uint8_t>& rgba, int w, int h) {
    const auto black = [&](int x, int y) {
        const uint8_t* p =
            &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
        return p[0] + p[1] + p[2] <= 12;
    };
    const auto row = [&](int y) {
        for (int x = 0; x < w; ++x) {
            if (!black(x, y)) {
                return false;
            }
        }
        return true;
    };
    const auto column = [&](int x) {
        for (int y = 0; y < h; ++y) {
            if (!black(x, y)) {
                return false;
            }
        }
        return true;
    };
    Bars bars;
    while (bars.bottom < h && row(bars.bottom))
        ++bars.bottom;
    while (bars.top < h && row(h - 1 - bars.top))
        ++bars.top;
    while (bars.left < w && column(bars.left))
        ++bars.left;
    while (bars.right < w && column(w - 1 - bars.right))
        ++bars.right;
    return bars;
}

int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

class WindowResize : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        }
        Application::Reset();
        Log::SetEchoToStderr(false);
        platform = std::make_unique<platform::SdlPlatform>();
        platform::WindowOptions window;
        window.title = "Bottleline window test " + std::to_string(::getpid());
        window.windowed = true;
        window.width = kWidth;
        window.height = kHeight;
        if (!platform->Open(window)) {
            GTEST_SKIP() << "no GLES 3 window: " << platform->error();
        }
        title = window.title;
        game = std::make_unique<app::GameWiring>(app::GameConfig{folder.path(), true});
        renderer = std::make_unique<Renderer>(AssetDir() / "fonts");
        ASSERT_TRUE(renderer->ready());
        // Frames are drawn now and then, and around the resize: every frame would make the level take
        // minutes on a software renderer.
        game->engine().AddSystem(FramePhase::Render, [this] {
            if (++rendered % 20 != 0 && !readBack && !drawEveryFrame) {
                return;
            }
            const glm::ivec2 drawable = platform->drawableSize();
            renderer->RenderFrame(drawable.x, drawable.y);
            if (readBack) {
                readBack = false;
                shown.assign(static_cast<size_t>(drawable.x) * static_cast<size_t>(drawable.y) * 4, 0);
                glReadPixels(0, 0, drawable.x, drawable.y, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
                shownSize = drawable;
            }
            platform->Present();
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

    // The game's screen has the window's shape, and the picture shown has no bars.
    void ExpectFillsTheWindow(const char* when) {
        const glm::ivec2 drawable = platform->drawableSize();
        EXPECT_LE(std::abs(Screen::height() - Screen::width() * drawable.y / drawable.x), 1)
            << when << ": the screen " << Screen::width() << " x " << Screen::height() << " in a window of "
            << drawable.x << " x " << drawable.y;
        const Bars bars = BarsOf(shown, shownSize.x, shownSize.y);
        EXPECT_LE(bars.largest(), 1) << when << ": black bars " << bars.top << ", " << bars.bottom << ", "
                                     << bars.left << ", " << bars.right;
    }

    // An action button is showing, whole on the screen, sized for its height.
    Rect ExpectButtonFits(const char* name, const char* when) {
        GameObject* object = FindUIObject(name);
        EXPECT_TRUE(object != nullptr && object->activeInHierarchy()) << name << " " << when;
        if (object == nullptr) {
            return {};
        }
        const Rect r = ScreenRect(static_cast<RectTransform&>(object->transform()));
        const float side = 300.0f * static_cast<float>(Screen::height()) / 1080.0f;
        EXPECT_NEAR(r.size.x, side, 0.5f) << name << " " << when;
        EXPECT_GE(r.min.x, -0.5f) << name << " " << when;
        EXPECT_GE(r.min.y, -0.5f) << name << " " << when;
        EXPECT_LE(r.min.x + r.size.x, static_cast<float>(Screen::width()) + 0.5f) << name << " " << when;
        EXPECT_LE(r.min.y + r.size.y, static_cast<float>(Screen::height()) + 0.5f) << name << " " << when;
        return r;
    }

    Folder folder{"bl-window-resize"};
    std::unique_ptr<platform::SdlPlatform> platform;
    std::unique_ptr<app::GameWiring> game;
    std::unique_ptr<Renderer> renderer;
    std::string title;
    bool readBack = false;
    bool drawEveryFrame = false;
    long rendered = 0;
    std::vector<uint8_t> shown;
    glm::ivec2 shownSize{0};
};

TEST_F(WindowResize, AWindowResizedMidLevelIsLaidOutAgainAndTheLevelGoesOn) {
    ASSERT_EQ(Shell("xdotool search --name '^" + title + "$'"), 0) << "xdotool cannot find the window";
    OpenAtLevel(*game, 16);
    const glm::ivec2 before{Screen::width(), Screen::height()};
    long resizedAt = -1, laidOutAt = -1, clickedAt = -1;
    uint64_t pressesBeforeClick = 0;
    bool clickLanded = false;
    const LevelResult result = PlayLevel(*game, Fixed60, [&](long frame) {
        platform->PumpEvents();
        if (frame == 698) {
            readBack = true;
        }
        if (frame == 700) {
            ASSERT_EQ(GameManager::Instance()->gameState.value(), State::GAME);
            ExpectFillsTheWindow("before the resize");
            ExpectButtonFits("wineActionButton", "before the resize");
            // The player drags the window's corner.
            ASSERT_EQ(Shell("xdotool search --name '^" + title + "$' windowsize --sync %@ " +
                            std::to_string(kResizedWidth) + " " + std::to_string(kResizedHeight)),
                      0);
            resizedAt = frame;
            drawEveryFrame = true;
        }
        if (resizedAt >= 0 && laidOutAt < 0) {
            const glm::ivec2 drawable = platform->drawableSize();
            if (drawable == glm::ivec2(kResizedWidth, kResizedHeight) && Screen::width() != before.x) {
                laidOutAt = frame;
            } else if (frame - resizedAt > 240) {
                FAIL() << "no new layout four seconds after the resize; drawable " << drawable.x << " x "
                       << drawable.y << ", screen " << Screen::width() << " x " << Screen::height();
            } else {
                // The window manager's word comes when it comes.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (laidOutAt >= 0 && frame == laidOutAt + 2) {
            readBack = true;
        }
        if (laidOutAt >= 0 && frame == laidOutAt + 3) {
            ExpectFillsTheWindow("after the resize");
            const Rect wine = ExpectButtonFits("wineActionButton", "after the resize");
            ExpectButtonFits("waterActionButton", "after the resize");
            // A click at the middle of the wine button as it stands (window pixels, origin top-left).
            const float x =
                (wine.min.x + wine.size.x / 2) * kResizedWidth / static_cast<float>(Screen::width());
            const float y = kResizedHeight - (wine.min.y + wine.size.y / 2) * kResizedHeight /
                                                 static_cast<float>(Screen::height());
            pressesBeforeClick = UISystem::Current()->pressDownActions();
            ASSERT_EQ(Shell("xdotool search --name '^" + title + "$' mousemove --sync --window %1 " +
                            std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)) +
                            " click 1"),
                      0);
            clickedAt = frame;
        }
        if (clickedAt >= 0 && frame > clickedAt + 5) {
            drawEveryFrame = false;
        }
        if (clickedAt >= 0 && !clickLanded && frame > clickedAt && frame < clickedAt + 120) {
            // A press selects the control it lands on (the bot's presses select nothing).
            const GameObject* wine = FindUIObject("wineActionButton");
            clickLanded = wine != nullptr &&
                          UISystem::Current()->selected() == wine->GetComponent<Button>() &&
                          UISystem::Current()->pressDownActions() > pressesBeforeClick;
            if (!clickLanded) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    });
    ASSERT_GE(laidOutAt, 0);
    EXPECT_EQ(Screen::width() * kResizedHeight / kResizedWidth, Screen::height());
    EXPECT_TRUE(clickLanded) << "the click did not press the wine button";
    EXPECT_EQ(result.state, State::FINISHED);
    EXPECT_EQ(result.badAccountingFrame, -1);
}

} // namespace
} // namespace bl::reliability
