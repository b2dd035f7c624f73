/*
 * Feeds hand-built SDL events through SDL's own queue into an offscreen SdlPlatform and compares
 * the callbacks it makes with the expected history. Each test walks a table of steps in order on
 * one platform, so a step's result depends on the state left by those before it. A step pushes one
 * event, pumps once, then checks. Where no platform can be opened, the tests skip rather than
 * fail.
 */
#include "engine/platform/SdlPlatform.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <vector>

namespace bl::platform {
namespace {

SDL_Event AppEvent(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

SDL_Event WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// Going to the background is told once however many ways the system says it, and coming back once.
TEST(SdlPlatformLifecycle, BackgroundAndForegroundAreEachToldOnce) {
    SdlPlatform platform;
    WindowOptions options;
    options.offscreen = true;
    options.width = 64;
    options.height = 36;
    if (!platform.Open(options)) {
        GTEST_SKIP() << platform.error();
    }
    std::vector<bool> told;
    platform.onBackground = [&](bool background) { told.push_back(background); };
    struct Step {
        // The whole callback history up to this step, not just this step's share: a row that
        // repeats the previous vector expects no call.
        SDL_Event event;
        std::vector<bool> after;
    };
    const Step steps[] = {
        {AppEvent(SDL_APP_WILLENTERBACKGROUND), {true}},
        {WindowEvent(SDL_WINDOWEVENT_MINIMIZED), {true}},
        {AppEvent(SDL_APP_WILLENTERBACKGROUND), {true}},
        {AppEvent(SDL_APP_DIDENTERFOREGROUND), {true, false}},
        {WindowEvent(SDL_WINDOWEVENT_RESTORED), {true, false}},
        {WindowEvent(SDL_WINDOWEVENT_HIDDEN), {true, false, true}},
        {WindowEvent(SDL_WINDOWEVENT_MINIMIZED), {true, false, true}},
        {WindowEvent(SDL_WINDOWEVENT_SHOWN), {true, false, true, false}},
    };
    int i = 0;
    for (const Step& step : steps) {
        // SDL_PushEvent takes a non-const pointer, so the const table row is copied first.
        SDL_Event event = step.event;
        // SDL returns 1 for a queued event, 0 for a filtered one and a negative value for an
        // error, so anything but 1 would leave nothing to pump.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        platform.PumpEvents();
        EXPECT_EQ(told, step.after) << "after step " << i;
        ++i;
    }
}

SDL_Event KeyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
}

// F11 and Alt+Enter switch full screen and say so; a plain Enter and a held F11's repeats do not, and the
// switch keys never reach the game.
TEST(SdlPlatformWindow, F11AndAltEnterSwitchFullScreen) {
    SdlPlatform platform;
    WindowOptions options;
    options.offscreen = true;
    // Starts in a window so that the first F11 turns full screen on.
    options.windowed = true;
    options.width = 64;
    options.height = 36;
    if (!platform.Open(options)) {
        GTEST_SKIP() << platform.error();
    }
    std::vector<bool> told;
    platform.onFullScreenChanged = [&](bool fullScreen) { told.push_back(fullScreen); };
    struct Step {
        SDL_Event event;
        bool fullScreen;
        bool returnPressed;
    };
    const Step steps[] = {
        {KeyDown(SDLK_F11), true, false},
        {KeyDown(SDLK_F11, KMOD_NONE, 1), true, false},
        {KeyDown(SDLK_RETURN), true, true},
        {KeyDown(SDLK_RETURN, KMOD_LALT), false, false},
        {KeyDown(SDLK_KP_ENTER, KMOD_RALT), true, false},
        {KeyDown(SDLK_F11), false, false},
    };
    int i = 0;
    for (const Step& step : steps) {
        SDL_Event event = step.event;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        platform.PumpEvents();
        EXPECT_EQ(platform.fullScreen(), step.fullScreen) << "after step " << i;
        // A press counts for one pump only: the plain Enter reads true, and the next step expects
        // false although no key-up was sent.
        EXPECT_EQ(Input::GetKeyDown(KeyCode::Return), step.returnPressed) << "after step " << i;
        ++i;
    }
    // Steps 0, 3, 4 and 5 each add one entry; the repeat and the plain Enter add none.
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(platform.windowedSize(), glm::ivec2(64, 36));
}

} // namespace
} // namespace bl::platform
