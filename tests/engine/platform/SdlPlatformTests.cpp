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
        SDL_Event event = step.event;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        platform.PumpEvents();
        EXPECT_EQ(told, step.after) << "after step " << i;
        ++i;
    }
}

} // namespace
} // namespace bl::platform
