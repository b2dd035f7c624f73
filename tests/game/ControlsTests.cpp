/*
 * Tests how actions are bound to keys and gamepad buttons: the swap on a clash, the reset, the
 * wait for the next key, and what a load makes of bad stored values. The fixture pairs one
 * Controls with one PlayerPrefs, and each test drives them through the static Input and Time. A
 * wait runs over frames: Capture starts it, a press in a later frame answers it, and Step then
 * binds or cancels.
 */
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/prefs/PlayerPrefs.h"
#include "game/Controls.h"

#include <gtest/gtest.h>

namespace bl::game {
namespace {

constexpr Key kD = Key::Keyboard('d');

class ControlsTest : public ::testing::Test {
protected:
    // Time and Input are static, so they are cleared on both sides of a test; a key left down
    // would otherwise reach the next one.
    ControlsTest() {
        Time::Reset();
        Input::Reset();
        controls.Load(prefs);
    }
    ~ControlsTest() override {
        Input::Reset();
        Time::Reset();
    }

    // The next frame, with `key` going down in it.
    void Frame(Key key = {}) {
        // The new frame begins before the press, so that the press belongs to this frame and not
        // to the one before.
        Input::BeginFrame();
        Time::BeginFrame(1.0 / 60.0);
        // A default Key is not valid, so Frame() with no argument is a frame without a press.
        if (key.valid()) {
            Input::PressKey(key);
        }
    }
    void Release(Key key) { Input::ReleaseKey(key); }

    PlayerPrefs prefs;
    Controls controls;
};

TEST_F(ControlsTest, BindingAKeyOrButtonAnotherActionHasSwapsTheTwo) {
    struct Case {
        const char* name;
        ControlAction action;
        Key key;
        ControlAction other;
        Key otherGets;
    } cases[] = {
        {"drink takes smash's left arrow", ControlAction::Drink, Keys::LeftArrow, ControlAction::Smash, Keys::RightArrow},
        {"pause takes drink's right arrow", ControlAction::Pause, Keys::RightArrow, ControlAction::Drink, Keys::Escape},
        {"smash takes pause's start", ControlAction::Smash, Keys::GamepadStart, ControlAction::Pause,
         Keys::GamepadLeftShoulder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, and each expected swap starts from the defaults: Drink on the
        // right arrow takes Smash's left arrow, so Smash is left with the right arrow.
        controls.Reset(prefs);
        controls.Bind(c.action, c.key, prefs);
        // Keys and buttons are bound separately; the device of the new key tells which of the two
        // sets has changed.
        const bool keyboard = c.key.device == Key::Device::Keyboard;
        EXPECT_EQ(keyboard ? controls.key(c.action) : controls.button(c.action), c.key);
        EXPECT_EQ(keyboard ? controls.key(c.other) : controls.button(c.other), c.otherGets);
        // Both are stored, and a load reads them back.
        const char* pref = keyboard ? ControlKeyPref(c.other) : ControlButtonPref(c.other);
        EXPECT_EQ(prefs.GetInt(pref, 0), c.otherGets.code);
        Controls reloaded;
        reloaded.Load(prefs);
        EXPECT_EQ(keyboard ? reloaded.key(c.other) : reloaded.button(c.other), c.otherGets);
        EXPECT_EQ(keyboard ? reloaded.key(c.action) : reloaded.button(c.action), c.key);
    }
}

TEST_F(ControlsTest, ResetRestoresTheDefaultsAndEmptiesTheStore) {
    controls.Bind(ControlAction::Drink, kD, prefs);
    controls.Bind(ControlAction::Pause, Key::Gamepad(0), prefs);
    controls.Reset(prefs);
    for (ControlAction action : kControlActions) {
        EXPECT_EQ(controls.key(action), Controls::DefaultKey(action));
        EXPECT_EQ(controls.button(action), Controls::DefaultButton(action));
        // A default is kept as a missing entry, not as a stored code.
        EXPECT_FALSE(prefs.HasKey(ControlKeyPref(action)));
        EXPECT_FALSE(prefs.HasKey(ControlButtonPref(action)));
    }
    // Literal keys, because the loop above would still pass if the defaults themselves changed.
    EXPECT_EQ(controls.key(ControlAction::Drink), Keys::RightArrow);
    EXPECT_EQ(controls.button(ControlAction::Pause), Keys::GamepadStart);
}

TEST_F(ControlsTest, AWaitTakesTheNextKeyWhichDoesNotAlsoAct) {
    Frame();
    controls.Capture(ControlAction::Drink);
    // A key of the frame that asked is not the next one.
    Input::PressKey(Keys::LeftArrow);
    EXPECT_FALSE(controls.Step(prefs));
    EXPECT_FALSE(controls.Pressed(ControlAction::Smash));
    Release(Keys::LeftArrow);

    Frame(kD);
    // True means that the wait has ended; the cancel test below gets true as well, with nothing
    // bound.
    EXPECT_TRUE(controls.Step(prefs));
    EXPECT_EQ(controls.key(ControlAction::Drink), kD);
    EXPECT_FALSE(controls.capturing());
    // The press that bound it is the binding's, not a drink.
    EXPECT_FALSE(controls.Pressed(ControlAction::Drink));
    Release(kD);
    // Released and pressed again in a new frame, the same key now counts as a drink.
    Frame(kD);
    EXPECT_TRUE(controls.Pressed(ControlAction::Drink));
    Release(kD);
    // The right arrow was Drink's default, and the new binding replaced it.
    Frame(Keys::RightArrow);
    EXPECT_FALSE(controls.Pressed(ControlAction::Drink));
}

TEST_F(ControlsTest, EscapeWhileWaitingCancelsAndBindsNothing) {
    for (const Key cancel : {Keys::Escape, Keys::Back}) {
        Frame();
        controls.Capture(ControlAction::Smash);
        Frame(cancel);
        EXPECT_TRUE(controls.Step(prefs));
        EXPECT_FALSE(controls.capturing());
        EXPECT_EQ(controls.key(ControlAction::Smash), Keys::LeftArrow);
        // Nor does the Escape pause on its way out.
        EXPECT_FALSE(controls.Pressed(ControlAction::Pause));
        Release(cancel);
    }
    EXPECT_TRUE(prefs.Entries().empty());
    // Nothing acts while a wait is on.
    Frame();
    controls.Capture(ControlAction::Pause);
    // Step is not called here, so the wait is still on and even a bound key such as Drink's right
    // arrow gives no action.
    Frame(Keys::RightArrow);
    EXPECT_FALSE(controls.Pressed(ControlAction::Drink));
}

TEST_F(ControlsTest, AStoredValueThatNamesNoKeyGivesTheDefaultWithOneLogLine) {
    prefs.SetInt(ControlKeyPref(ControlAction::Drink), 12345678);
    prefs.SetInt(ControlButtonPref(ControlAction::Pause), 99);
    prefs.SetInt(ControlKeyPref(ControlAction::Smash), 'd');
    LogCapture log;
    controls.Load(prefs);
    // Both bad values, one from each device, share a single line.
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Count("KeyDrink 12345678"), 1);
    EXPECT_EQ(log.Count("ButtonPause 99"), 1);
    EXPECT_EQ(controls.key(ControlAction::Drink), Keys::RightArrow);
    EXPECT_EQ(controls.button(ControlAction::Pause), Keys::GamepadStart);
    // The good one is kept.
    EXPECT_EQ(controls.key(ControlAction::Smash), kD);

    // Two actions on one key (an edited store): that device's defaults.
    log.Clear();
    // Smash still has 'd' in the store from above, so this makes the clash. Neither action keeps
    // the key: both go back to their defaults.
    prefs.SetInt(ControlKeyPref(ControlAction::Drink), 'd');
    controls.Load(prefs);
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(controls.key(ControlAction::Drink), Keys::RightArrow);
    EXPECT_EQ(controls.key(ControlAction::Smash), Keys::LeftArrow);
}

} // namespace
} // namespace bl::game
