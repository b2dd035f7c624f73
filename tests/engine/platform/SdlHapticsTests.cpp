#include "engine/core/Haptics.h"
#include "engine/core/Log.h"
#include "engine/platform/SdlHaptics.h"
#include "engine/platform/SdlPlatform.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace bl::platform {
namespace {

TEST(RumbleDevices, GamepadsRumbleThemselvesAndOtherMotorsThroughHaptics) {
    struct Case {
        const char* what;
        std::vector<GamepadInfo> gamepads;
        std::vector<HapticInfo> haptics;
        RumbleDevices chosen;
    };
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"a gamepad without a motor", {{false, -1}}, {}, {}},
        {"a gamepad that rumbles", {{true, -1}}, {}, {{0}, {}}},
        // The same pad is also a haptic device: it must not shake twice.
        {"a rumbling gamepad that is also haptic", {{true, 0}}, {{true}}, {{0}, {}}},
        // Its motor is reached only as a haptic device.
        {"a gamepad that rumbles only as a haptic device", {{false, 0}}, {{true}}, {{}, {0}}},
        {"a phone's vibrator", {}, {{true}}, {{}, {0}}},
        {"a haptic device without a rumble", {}, {{false}}, {}},
        {"two pads, one haptic, and a vibrator",
         {{true, 1}, {false, -1}, {true, -1}},
         {{true}, {true}},
         {{0, 2}, {0}}},
        // An index SDL should not give is ignored rather than trusted.
        {"a haptic index out of range", {{true, 5}}, {{true}}, {{0}, {0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseRumbleDevices(c.gamepads, c.haptics), c.chosen) << c.what;
    }
}

TEST(RumbleDevices, TheLogLineSaysWhatVibrates) {
    EXPECT_EQ(DescribeRumbleDevices({}), "Haptics: nothing here can vibrate");
    EXPECT_EQ(DescribeRumbleDevices({{0}, {}}), "Haptics: rumble on 1 gamepad and 0 other devices");
    EXPECT_EQ(DescribeRumbleDevices({{0, 1}, {3}}), "Haptics: rumble on 2 gamepads and 1 other device");
}

// This machine has no gamepad and no vibrator: the backend finds nothing, says so once, and a rumble
// through it is harmless.
TEST(SdlHaptics, WithNoDeviceNothingVibratesAndOneLineSaysSo) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    LogCapture log;
    {
        SdlHaptics haptics;
        haptics.Refresh({});
        haptics.Refresh({});
        EXPECT_TRUE(haptics.devices().gamepads.empty());
        if (!haptics.devices().haptics.empty()) {
            GTEST_SKIP() << "this machine has a haptic device";
        }
        Haptics::SetBackend(&haptics);
        Haptics::Rumble(0.5f, 0.2f);
        Haptics::Rumble(1.0f, 0.0f);
        EXPECT_EQ(log.Count("Haptics: nothing here can vibrate"), 1);
    }
    // The backend took itself out as it went.
    EXPECT_EQ(Haptics::backend(), nullptr);
    Haptics::Rumble(0.5f, 0.2f);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(SdlHaptics, AnOffscreenPlatformKeepsTheTraceOnly) {
    SdlPlatform platform;
    WindowOptions options;
    options.offscreen = true;
    options.width = 64;
    options.height = 36;
    if (!platform.Open(options)) {
        GTEST_SKIP() << platform.error();
    }
    EXPECT_EQ(platform.haptics(), nullptr);
    EXPECT_EQ(Haptics::backend(), nullptr);
}

} // namespace
} // namespace bl::platform
