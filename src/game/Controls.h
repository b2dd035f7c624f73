#pragma once
// The player's keys and gamepad buttons for the three actions: drink, smash and pause. Each action has
// one keyboard key and one gamepad button; no two actions share one. The defaults are the right arrow,
// the left arrow and Escape, and the right shoulder, the left shoulder and start. Touch is not bound.
//
// The bindings live in the preferences store (docs/PREFS.md) and are read when the game scene starts; a
// stored value that names no key (a damaged or older store) gives the default, with one log line.
// Binding waits for the next key or button: Capture, then Step every frame; Escape (or Android's back
// key) cancels. While waiting, and in the frame a wait ends, no action reports a press, so the key that
// is being bound does not also act. Main thread only.

#include "engine/core/Input.h"

#include <array>
#include <cstdint>
#include <optional>

namespace bl {
class PlayerPrefs;
}

namespace bl::game {

enum class ControlAction : uint8_t { Drink, Smash, Pause };

inline constexpr std::array<ControlAction, 3> kControlActions{ControlAction::Drink, ControlAction::Smash,
                                                              ControlAction::Pause};

class Controls {
public:
    /// The bindings in use.
    static Controls& Current();

    static Key DefaultKey(ControlAction action);
    static Key DefaultButton(ControlAction action);

    Key key(ControlAction action) const { return _keys[Index(action)]; }
    Key button(ControlAction action) const { return _buttons[Index(action)]; }

    /// True when the action's key or button went down this frame; never while a binding is awaited.
    bool Pressed(ControlAction action) const;

    /// Reads the bindings from `prefs`; missing values are the defaults.
    void Load(const PlayerPrefs& prefs);
    /// Binds a keyboard key or a gamepad button to `action`; an action that had it takes the one
    /// `action` had. Stores and saves. An invalid key changes nothing.
    void Bind(ControlAction action, Key key, PlayerPrefs& prefs);
    /// Back to the defaults, with their values removed from the store, and saved.
    void Reset(PlayerPrefs& prefs);

    /// Waits for the next key or button for `action`, ending any earlier wait.
    void Capture(ControlAction action);
    void CancelCapture();
    /// The action waiting for its key or button, if any.
    std::optional<ControlAction> capturing() const { return _capturing; }
    /// Takes this frame's keys while waiting: the first one binds (into `prefs`), Escape or back cancels.
    /// True when the wait ended in this call.
    bool Step(PlayerPrefs& prefs);

private:
    static constexpr size_t Index(ControlAction action) { return static_cast<size_t>(action); }
    // The frame in which a wait ended: its keys belong to the binding.
    void EndCapture();

    std::array<Key, 3> _keys{Keys::RightArrow, Keys::LeftArrow, Keys::Escape};
    std::array<Key, 3> _buttons{Keys::GamepadRightShoulder, Keys::GamepadLeftShoulder, Keys::GamepadStart};
    std::optional<ControlAction> _capturing;
    long _captureStartFrame = -1;
    long _captureEndFrame = -1;
};

/// The stored keys of an action: keyboard first, then gamepad ("KeyDrink", "ButtonDrink" ...).
const char* ControlKeyPref(ControlAction action);
const char* ControlButtonPref(ControlAction action);

} // namespace bl::game
