#include "engine/core/Language.h"
#include "engine/core/Paths.h"
#include "engine/platform/FrameLimiter.h"
#include "engine/platform/InputMapping.h"
#include "engine/platform/KeyNames.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace bl::platform {
namespace {

// A clock that moves only when the frame works or the limiter sleeps.
struct FakeTime {
    double now = 100.0;
    std::vector<double> sleeps;
    FrameLimiter Limiter() {
        return FrameLimiter([this] { return now; },
                            [this](double s) {
                                sleeps.push_back(s);
                                now += s;
                            });
    }
};

TEST(FrameLimiter, FastFramesSleepToTheTargetRate) {
    FakeTime time;
    FrameLimiter limiter = time.Limiter();
    limiter.SetTargetFrameRate(60);
    // The first frame has no predecessor.
    EXPECT_EQ(limiter.EndFrame(), 0.0);
    const double start = time.now;
    for (int i = 0; i < 120; ++i) {
        time.now += 0.004; // the frame's own work
        const double frame = limiter.EndFrame();
        EXPECT_NEAR(frame, 1.0 / 60.0, 1e-9);
    }
    // Two seconds of frames take two seconds, with no drift.
    EXPECT_NEAR(time.now - start, 120.0 / 60.0, 1e-6);
}

TEST(FrameLimiter, ASlowFrameIsNotFollowedByABurstOfCatchingUp) {
    FakeTime time;
    FrameLimiter limiter = time.Limiter();
    limiter.SetTargetFrameRate(30);
    limiter.EndFrame();
    time.now += 0.5; // a hitch
    EXPECT_NEAR(limiter.EndFrame(), 0.5, 1e-9);
    time.sleeps.clear();
    for (int i = 0; i < 5; ++i) {
        time.now += 0.001;
        EXPECT_NEAR(limiter.EndFrame(), 1.0 / 30.0, 1e-9);
    }
    ASSERT_EQ(time.sleeps.size(), 5u);
}

TEST(FrameLimiter, ASlightlyLateFrameIsMadeUpByTheNext) {
    FakeTime time;
    FrameLimiter limiter = time.Limiter();
    limiter.SetTargetFrameRate(50);
    limiter.EndFrame();
    time.now += 0.025; // 5 ms over its 20 ms
    EXPECT_NEAR(limiter.EndFrame(), 0.025, 1e-9);
    time.now += 0.002;
    // The next deadline stays on the 20 ms grid.
    EXPECT_NEAR(limiter.EndFrame(), 0.015, 1e-9);
}

TEST(FrameLimiter, NoTargetNeverSleeps) {
    FakeTime time;
    FrameLimiter limiter = time.Limiter();
    for (int fps : {0, -1}) {
        limiter.SetTargetFrameRate(fps);
        for (int i = 0; i < 10; ++i) {
            time.now += 0.001;
            limiter.EndFrame();
        }
    }
    EXPECT_TRUE(time.sleeps.empty());
}

TEST(InputMapping, KeysAndControllerButtonsTheGameUses) {
    struct Case {
        int32_t sdl;
        KeyCode key;
    } keys[] = {{SDLK_RIGHT, KeyCode::RightArrow}, {SDLK_LEFT, KeyCode::LeftArrow}, {SDLK_ESCAPE, KeyCode::Escape},
                {SDLK_AC_BACK, KeyCode::Back},     {SDLK_f, KeyCode::F},            {SDLK_a, KeyCode::None},
                {SDLK_UP, KeyCode::UpArrow},       {SDLK_DOWN, KeyCode::DownArrow}, {SDLK_SPACE, KeyCode::Space},
                {SDLK_RETURN, KeyCode::Return},    {SDLK_KP_ENTER, KeyCode::Return}};
    for (const Case& c : keys) {
        EXPECT_EQ(MapSdlKey(c.sdl), c.key) << c.sdl;
    }
    EXPECT_EQ(MapControllerButton(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), KeyCode::GamepadRightShoulder);
    EXPECT_EQ(MapControllerButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), KeyCode::GamepadLeftShoulder);
    EXPECT_EQ(MapControllerButton(SDL_CONTROLLER_BUTTON_START), KeyCode::GamepadStart);
    EXPECT_EQ(MapControllerButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT), KeyCode::GamepadDpadLeft);
    EXPECT_EQ(MapControllerButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), KeyCode::GamepadDpadRight);
    EXPECT_EQ(MapControllerButton(SDL_CONTROLLER_BUTTON_A), KeyCode::None);
}

TEST(KeyNames, SdlNamesLeadToTheirKeysAndBack) {
    struct Case {
        const char* name;
        int32_t code;
        const char* sdlName;
        const char* label;
    } cases[] = {{"D", SDLK_d, "D", "D"},
                 {"d", SDLK_d, "D", "D"},
                 {"Space", SDLK_SPACE, "Space", "SPACE"},
                 {"right", SDLK_RIGHT, "Right", "RIGHT ARROW"},
                 {"Left Shift", SDLK_LSHIFT, "Left Shift", "LEFT SHIFT"},
                 {"Keypad 5", SDLK_KP_5, "Keypad 5", "KEYPAD 5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Key> key = KeyFromName(c.name);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(*key, Key::Keyboard(c.code));
        EXPECT_EQ(KeyName(*key), c.sdlName);
        EXPECT_EQ(KeyLabel(*key), c.label);
    }
    for (const char* nothing : {"", "nonsense", "Right Arrow Key"}) {
        EXPECT_FALSE(KeyFromName(nothing).has_value()) << nothing;
    }
    EXPECT_EQ(KeyName(Keys::GamepadRightShoulder), "rightshoulder");
    EXPECT_EQ(KeyLabel(Keys::GamepadRightShoulder), "RIGHT SHOULDER");
    EXPECT_EQ(KeyLabel(Key::Gamepad(SDL_CONTROLLER_BUTTON_A)), "A");
}

TEST(KeyNames, ValuesADamagedStoreMayHoldNameNoKey) {
    const Key nothing[] = {Key{},
                           Key::Keyboard(0),
                           Key::Keyboard(-5),
                           Key::Keyboard(12345678),
                           Key::Keyboard(SDLK_SCANCODE_MASK | 9999),
                           Key::Gamepad(-1),
                           Key::Gamepad(SDL_CONTROLLER_BUTTON_MAX),
                           Key::Gamepad(99)};
    for (const Key key : nothing) {
        SCOPED_TRACE(key.code);
        EXPECT_FALSE(NamesKey(key));
        EXPECT_EQ(KeyName(key), "");
        EXPECT_EQ(KeyLabel(key), "-");
    }
    for (const Key key : {Keys::RightArrow, Keys::LeftArrow, Keys::Escape, Keys::Back, Keys::GamepadStart,
                          Keys::GamepadLeftShoulder, Key::Keyboard(SDLK_F12)}) {
        EXPECT_TRUE(NamesKey(key)) << key.code;
    }
}

TEST(KeyNames, TheControlsPanelNamesKeysAndButtonsInTheLanguageInUse) {
    struct Case {
        const char* language;
        Key key;
        std::string label;
    };
    const Case cases[] = {
        {"en", Key::Keyboard(SDLK_PAGEUP), "PAGE UP"},
        {"de", Key::Keyboard(SDLK_PAGEUP), "BILD AUF"},
        {"en", Key::Keyboard(SDLK_LCTRL), "LEFT CTRL"},
        {"ru", Key::Keyboard(SDLK_LCTRL), "ЛЕВЫЙ CTRL"},
        // Function keys, the keypad and the paddles by their catalogue's pattern.
        {"en", Key::Keyboard(SDLK_F5), "F5"},
        {"ja", Key::Keyboard(SDLK_F13), "F13"},
        {"en", Key::Keyboard(SDLK_KP_5), "KEYPAD 5"},
        {"de", Key::Keyboard(SDLK_KP_PLUS), "ZIFFERNBLOCK +"},
        {"fr", Key::Keyboard(SDLK_KP_PERIOD), ". (PAVÉ NUM.)"},
        {"ja", Key::Keyboard(SDLK_KP_ENTER), "テンキーEnter"},
        {"de", Key::Gamepad(SDL_CONTROLLER_BUTTON_PADDLE2), "PADDLE 2"},
        {"de", Keys::GamepadStart, "START"},
        {"ja", Keys::GamepadStart, "スタート"},
        {"zh_CN", Key::Gamepad(SDL_CONTROLLER_BUTTON_GUIDE), "主页键"},
        // A character key shows its character, a pad's letter button its letter, in every language.
        {"de", Key::Keyboard(SDLK_d), "D"},
        {"ja", Key::Keyboard(SDLK_SLASH), "/"},
        {"ko", Key::Gamepad(SDL_CONTROLLER_BUTTON_A), "A"},
        {"de", Key{}, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.label);
        ASSERT_TRUE(lang::Use(c.language, AssetDir() / "lang"));
        EXPECT_EQ(LocalizedKeyLabel(c.key), c.label);
    }
    lang::Use("en", AssetDir() / "lang");
    // Every key with a catalogue name is one SDL names, and English shows that name as it stands.
    for (const Key key : KeysWithCatalogueNames()) {
        EXPECT_TRUE(NamesKey(key)) << key.code;
        const std::string english = KeyCatalogueName(key);
        if (english.find('%') == std::string::npos) {
            EXPECT_EQ(LocalizedKeyLabel(key), english);
        }
    }
}

TEST(InputMapping, EveryFingerHasItsOwnPointerUntilItLifts) {
    PointerIds ids;
    const int64_t thumbOne = ids.Down(7, 100);
    const int64_t thumbTwo = ids.Down(7, 101);
    EXPECT_GE(thumbOne, 1); // 0 is the mouse
    EXPECT_NE(thumbOne, thumbTwo);
    EXPECT_EQ(ids.Down(7, 100), thumbOne);
    EXPECT_EQ(ids.Find(7, 101), thumbTwo);
    // The same finger id on another touch device is another finger.
    EXPECT_NE(ids.Down(8, 100), thumbOne);
    EXPECT_EQ(ids.Up(7, 100), thumbOne);
    EXPECT_EQ(ids.Find(7, 100), -1);
    EXPECT_EQ(ids.Up(7, 100), -1);
    // A freed id is given again, and never one still held.
    const int64_t again = ids.Down(7, 102);
    EXPECT_EQ(again, thumbOne);
    EXPECT_NE(again, thumbTwo);
}

TEST(InputMapping, WindowPointsBecomeTargetPixelsWithYUp) {
    struct Case {
        glm::vec2 point;
        glm::ivec2 window, drawable, screen;
        glm::vec2 expected;
    } cases[] = {
        // Same sizes: only y flips.
        {{100.0f, 20.0f}, {1280, 720}, {1280, 720}, {1280, 720}, {100.0f, 700.0f}},
        // High-DPI: the window reports points, the drawable has twice the pixels.
        {{640.0f, 360.0f}, {1280, 720}, {2560, 1440}, {1920, 1080}, {960.0f, 540.0f}},
        // A 2400 × 1080 window shows a 1280 × 720 target at 1.5× between two 240-pixel bars.
        {{240.0f, 1080.0f}, {2400, 1080}, {2400, 1080}, {1280, 720}, {0.0f, 0.0f}},
        {{2160.0f, 0.0f}, {2400, 1080}, {2400, 1080}, {1280, 720}, {1280.0f, 720.0f}},
    };
    for (const Case& c : cases) {
        const glm::vec2 p = WindowPointToScreen(c.point, c.window, c.drawable, c.screen);
        EXPECT_NEAR(p.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(p.y, c.expected.y, 1e-3f);
    }
    // A press in a bar lands outside the target, so it reaches no canvas.
    EXPECT_LT(WindowPointToScreen({100.0f, 500.0f}, {2400, 1080}, {2400, 1080}, {1280, 720}).x, 0.0f);
}

// The cursor hides for keys and buttons only while they may hide it, and the mouse brings it back.
TEST(CursorVisibility, KeysHideItWhilePlayingAndTheMouseShowsIt) {
    enum class Do { KeysHide, KeysShow, Key, Mouse };
    struct Step {
        Do action;
        bool visible;
    };
    const Step steps[] = {
        {Do::Key, true},      // outside a level a key leaves it
        {Do::KeysHide, true}, // a level starts: nothing yet
        {Do::Key, false},     {Do::Key, false}, {Do::Mouse, true}, {Do::Key, false},
        {Do::KeysShow, true}, // the level ends or pauses
        {Do::Key, true},
    };
    CursorVisibility cursor;
    int i = 0;
    for (const Step& step : steps) {
        switch (step.action) {
        case Do::KeysHide: cursor.SetKeysHide(true); break;
        case Do::KeysShow: cursor.SetKeysHide(false); break;
        case Do::Key: cursor.OnKeyOrButton(); break;
        case Do::Mouse: cursor.OnMouseMoved(); break;
        }
        EXPECT_EQ(cursor.visible(), step.visible) << "after step " << i;
        ++i;
    }
}

} // namespace
} // namespace bl::platform
