/*
 * Keeps key state twice, in arrays indexed by KeyCode and in lists of raw Keys, and a press or
 * release updates both through kNamedKeys. BeginFrame drops what lasts one frame, so it has to run
 * before that frame's presses and pointer events are added. Held keys outlive it, until a release
 * or Reset.
 */
#include "engine/core/Input.h"

#include <algorithm>
#include <utility>

namespace bl {
namespace {

// The keys the engine names, with their SDL values. The first Key of a KeyCode is its own.
constexpr std::pair<KeyCode, Key> kNamedKeys[] = {
    {KeyCode::RightArrow, Keys::RightArrow},
    {KeyCode::LeftArrow, Keys::LeftArrow},
    {KeyCode::UpArrow, Key::Keyboard(0x40000052)},
    {KeyCode::DownArrow, Key::Keyboard(0x40000051)},
    {KeyCode::Escape, Keys::Escape},
    {KeyCode::Back, Keys::Back},
    {KeyCode::Space, Key::Keyboard(' ')},
    {KeyCode::Return, Key::Keyboard('\r')},
    {KeyCode::Return, Key::Keyboard(0x40000058)}, // the keypad's enter
    {KeyCode::F, Key::Keyboard('f')},
    {KeyCode::GamepadRightShoulder, Keys::GamepadRightShoulder},
    {KeyCode::GamepadLeftShoulder, Keys::GamepadLeftShoulder},
    {KeyCode::GamepadStart, Keys::GamepadStart},
    {KeyCode::GamepadDpadLeft, Key::Gamepad(13)},
    {KeyCode::GamepadDpadRight, Key::Gamepad(14)},
};

bool Contains(const std::vector<Key>& keys, Key key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

} // namespace

// Several Keys can share a KeyCode: '\r' and 0x40000058 both give Return.
KeyCode KeyCodeOf(Key key) {
    for (const auto& [code, named] : kNamedKeys) {
        if (named == key) {
            return code;
        }
    }
    return KeyCode::None;
}

// The first row wins, so Return gives '\r' and not the keypad's enter.
Key KeyOf(KeyCode code) {
    for (const auto& [named, key] : kNamedKeys) {
        if (named == code) {
            return key;
        }
    }
    return {};
}

bool Input::GetKeyDown(Key key) { return key.valid() && Contains(s_keysDown, key); }

void Input::BeginFrame() {
    std::fill(std::begin(s_down), std::end(s_down), false);
    s_keysDown.clear();
    s_pointers.clear();
}

void Input::PressKey(KeyCode key) {
    const int i = static_cast<int>(key);
    // A press repeated while the key is held is not a new key down.
    if (!s_held[i]) {
        s_down[i] = true;
    }
    s_held[i] = true;
    // KeyCode::None has no Key, so nothing goes into the lists for it.
    if (const Key raw = KeyOf(key); raw.valid() && !Contains(s_keysHeld, raw)) {
        s_keysHeld.push_back(raw);
        s_keysDown.push_back(raw);
    }
}

void Input::ReleaseKey(KeyCode key) {
    s_held[static_cast<int>(key)] = false;
    std::erase(s_keysHeld, KeyOf(key));
}

void Input::PressKey(Key key) {
    if (!key.valid()) {
        return;
    }
    // A key without a KeyCode skips the arrays and lives in the lists alone.
    if (const KeyCode code = KeyCodeOf(key); code != KeyCode::None) {
        const int i = static_cast<int>(code);
        if (!s_held[i]) {
            s_down[i] = true;
        }
        s_held[i] = true;
    }
    // The held list filters repeats here, which keeps s_keysDown free of duplicates.
    if (!Contains(s_keysHeld, key)) {
        s_keysHeld.push_back(key);
        s_keysDown.push_back(key);
    }
}

void Input::ReleaseKey(Key key) {
    if (const KeyCode code = KeyCodeOf(key); code != KeyCode::None) {
        s_held[static_cast<int>(code)] = false;
    }
    std::erase(s_keysHeld, key);
}

void Input::Reset() {
    std::fill(std::begin(s_down), std::end(s_down), false);
    std::fill(std::begin(s_held), std::end(s_held), false);
    s_keysDown.clear();
    s_keysHeld.clear();
    s_pointers.clear();
}

} // namespace bl
