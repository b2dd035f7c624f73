/*
 * Keeps one keyboard key and one gamepad button per action, answers whether an action was pressed,
 * and rebinds from live input. Load fills both arrays from the store, and Bind and Reset change
 * them and save at once. A rebinding runs from Capture through Step, called each frame, to
 * EndCapture, and Pressed stays false meanwhile. Clashes are looked for within one device only,
 * since keys and buttons are held in separate arrays.
 */
#include "game/Controls.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/KeyNames.h"
#include "engine/prefs/PlayerPrefs.h"

#include <string>

namespace bl::game {
namespace {

// Indexed by the value of ControlAction, so the order must follow the enum. A renamed entry would
// no longer find the player's stored binding.
constexpr std::array<const char*, 3> kKeyPrefs{"KeyDrink", "KeySmash", "KeyPause"};
constexpr std::array<const char*, 3> kButtonPrefs{"ButtonDrink", "ButtonSmash", "ButtonPause"};

bool IsCancel(Key key) { return key == Keys::Escape || key == Keys::Back; }

// One device's bindings from the store: a value that names no key, or one that two actions share,
// gives the default; `problems` collects what was wrong for the load's one log line.
void LoadDevice(const PlayerPrefs& prefs, const std::array<const char*, 3>& names, Key::Device device,
                std::array<Key, 3>& keys, Key (*fallback)(ControlAction), std::string& problems) {
    for (ControlAction action : kControlActions) {
        const size_t i = static_cast<size_t>(action);
        const Key standard = fallback(action);
        // The default goes in first, so a missing or unusable value needs no further handling.
        keys[i] = standard;
        if (!prefs.HasKey(names[i])) {
            continue;
        }
        const Key stored{device, prefs.GetInt(names[i], standard.code)};
        if (platform::NamesKey(stored)) {
            keys[i] = stored;
        } else {
            problems += std::string(problems.empty() ? "" : ", ") + names[i] + " " + std::to_string(stored.code);
        }
    }
    // Checked after all three are filled, because a stored key can clash with another action's
    // default: KeyDrink stored as the left arrow, with no KeySmash, leaves drink and smash alike.
    // All three then return to their defaults, as resetting just one could cause a new clash. The
    // store itself is left as it was.
    for (size_t i = 0; i < keys.size(); ++i) {
        for (size_t j = i + 1; j < keys.size(); ++j) {
            if (keys[i] == keys[j]) {
                problems += std::string(problems.empty() ? "" : ", ") + names[i] + " and " + names[j] + " alike";
                for (ControlAction action : kControlActions) {
                    keys[static_cast<size_t>(action)] = fallback(action);
                }
                return;
            }
        }
    }
}

} // namespace

const char* ControlKeyPref(ControlAction action) { return kKeyPrefs[static_cast<size_t>(action)]; }

const char* ControlButtonPref(ControlAction action) { return kButtonPrefs[static_cast<size_t>(action)]; }

Controls& Controls::Current() {
    static Controls controls;
    return controls;
}

Key Controls::DefaultKey(ControlAction action) {
    constexpr std::array<Key, 3> keys{Keys::RightArrow, Keys::LeftArrow, Keys::Escape};
    return keys[Index(action)];
}

Key Controls::DefaultButton(ControlAction action) {
    constexpr std::array<Key, 3> buttons{Keys::GamepadRightShoulder, Keys::GamepadLeftShoulder, Keys::GamepadStart};
    return buttons[Index(action)];
}

bool Controls::Pressed(ControlAction action) const {
    // The frame in which a wait ended counts too, so the result does not depend on whether Step
    // runs before or after the components that ask.
    if (_capturing || Time::frameCount() == _captureEndFrame) {
        return false;
    }
    return Input::GetKeyDown(key(action)) || Input::GetKeyDown(button(action));
}

void Controls::Load(const PlayerPrefs& prefs) {
    // Drops a pending wait without marking its end frame, so presses are reported again at once.
    _capturing.reset();
    _captureEndFrame = -1;
    std::string problems;
    LoadDevice(prefs, kKeyPrefs, Key::Device::Keyboard, _keys, &DefaultKey, problems);
    LoadDevice(prefs, kButtonPrefs, Key::Device::Gamepad, _buttons, &DefaultButton, problems);
    if (!problems.empty()) {
        Log::Warning("Controls: stored bindings that name no key or repeat one (" + problems +
                     "); the defaults are used for them");
    }
}

void Controls::Bind(ControlAction action, Key key, PlayerPrefs& prefs) {
    if (!key.valid()) {
        return;
    }
    const bool keyboard = key.device == Key::Device::Keyboard;
    std::array<Key, 3>& keys = keyboard ? _keys : _buttons;
    const std::array<const char*, 3>& names = keyboard ? kKeyPrefs : kButtonPrefs;
    const size_t i = Index(action);
    // Binding the key the action already has writes and saves nothing.
    if (keys[i] == key) {
        return;
    }
    // Swaps on a clash, which keeps the three distinct: with drink on right and smash on left,
    // binding drink to left gives smash the right arrow. This must come before keys[i] is
    // overwritten, as the old key is read from there.
    for (size_t j = 0; j < keys.size(); ++j) {
        if (j != i && keys[j] == key) {
            keys[j] = keys[i];
            prefs.SetInt(names[j], keys[j].code);
        }
    }
    keys[i] = key;
    prefs.SetInt(names[i], key.code);
    prefs.Save();
}

void Controls::Reset(PlayerPrefs& prefs) {
    for (ControlAction action : kControlActions) {
        _keys[Index(action)] = DefaultKey(action);
        _buttons[Index(action)] = DefaultButton(action);
        for (const char* name : {ControlKeyPref(action), ControlButtonPref(action)}) {
            // Values are deleted rather than overwritten, so a later Load finds none and uses the
            // defaults. A wait in progress is not ended here.
            if (prefs.HasKey(name)) {
                prefs.DeleteKey(name);
            }
        }
    }
    prefs.Save();
}

void Controls::Capture(ControlAction action) {
    _capturing = action;
    // The keys of the frame that asked are not the next ones.
    _captureStartFrame = Time::frameCount();
}

void Controls::CancelCapture() {
    // With no wait pending the end frame stays unmarked, so a needless call does not silence this
    // frame's presses.
    if (_capturing) {
        EndCapture();
    }
}

bool Controls::Step(PlayerPrefs& prefs) {
    if (!_capturing || Time::frameCount() == _captureStartFrame) {
        return false;
    }
    for (const Key key : Input::KeysDown()) {
        // Tested before binding, so Step never binds Escape or back; once pause has been moved off
        // Escape, Reset brings it back.
        if (IsCancel(key)) {
            EndCapture();
            return true;
        }
        // A key without a name is passed over and the wait goes on, since Load would reject it
        // later.
        if (platform::NamesKey(key)) {
            // Copied first, because EndCapture empties _capturing.
            const ControlAction action = *_capturing;
            EndCapture();
            Bind(action, key, prefs);
            return true;
        }
    }
    return false;
}

void Controls::EndCapture() {
    _capturing.reset();
    _captureEndFrame = Time::frameCount();
}

} // namespace bl::game
