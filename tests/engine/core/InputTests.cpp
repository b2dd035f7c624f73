#include "engine/core/Input.h"

#include <gtest/gtest.h>

namespace bl {
namespace {

class InputTest : public ::testing::Test {
protected:
    InputTest() { Input::Reset(); }
    ~InputTest() override { Input::Reset(); }
};

TEST_F(InputTest, AKeyAndItsNamedKeyCodeGoDownAndUpTogether) {
    struct Case {
        Key key;
        KeyCode code;
    } cases[] = {{Keys::RightArrow, KeyCode::RightArrow},
                 {Keys::Escape, KeyCode::Escape},
                 {Key::Keyboard(0x40000058), KeyCode::Return}, // the keypad's enter
                 {Keys::GamepadStart, KeyCode::GamepadStart}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        Input::BeginFrame();
        Input::PressKey(c.key);
        EXPECT_TRUE(Input::GetKeyDown(c.code));
        EXPECT_TRUE(Input::GetKey(c.code));
        EXPECT_TRUE(Input::GetKeyDown(c.key));
        Input::ReleaseKey(c.key);
        EXPECT_FALSE(Input::GetKey(c.code));
        Input::BeginFrame();
        EXPECT_FALSE(Input::GetKeyDown(c.key));
    }
    // The other way round: the engine's own key presses its Key.
    Input::BeginFrame();
    Input::PressKey(KeyCode::LeftArrow);
    EXPECT_TRUE(Input::GetKeyDown(Keys::LeftArrow));
    EXPECT_EQ(Input::KeysDown(), std::vector<Key>{Keys::LeftArrow});
}

TEST_F(InputTest, AnyKeyGoesDownOncePerPressInTheOrderPressed) {
    const Key d = Key::Keyboard('d');
    const Key a = Key::Gamepad(0);
    Input::BeginFrame();
    Input::PressKey(d);
    Input::PressKey(a);
    Input::PressKey(d); // still held: not down again
    EXPECT_EQ(Input::KeysDown(), (std::vector<Key>{d, a}));
    EXPECT_EQ(KeyCodeOf(d), KeyCode::None);
    // Held into the next frame, it is not down again until released and pressed.
    Input::BeginFrame();
    Input::PressKey(d);
    EXPECT_FALSE(Input::GetKeyDown(d));
    Input::ReleaseKey(d);
    Input::PressKey(d);
    EXPECT_TRUE(Input::GetKeyDown(d));
    // The same number on another device is another key.
    EXPECT_FALSE(Input::GetKeyDown(Key::Keyboard(0)));
    EXPECT_FALSE(Input::GetKeyDown(Key{}));
}

} // namespace
} // namespace bl
