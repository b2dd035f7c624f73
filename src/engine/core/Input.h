#pragma once
// This frame's input as the platform reported it: keys that went down, and pointer events (every touch
// finger on its own, and the mouse as pointer 0). The platform fills it at the start of a frame; the UI
// canvas consumes the pointer events; components query keys. Main thread only.
//
// Keys come in two forms: a KeyCode for the few keys the engine itself names, and a Key for any key of
// a keyboard or button of a gamepad, for controls the player binds. Pressing one presses the other too
// where both exist. engine/platform names Keys (KeyNames.h).

#include <cstdint>
#include <vector>

namespace bl {

enum class KeyCode : uint8_t {
    None,
    RightArrow,
    LeftArrow,
    UpArrow,
    DownArrow,
    Escape,
    Back, // Android's back key
    Space,
    Return,
    F,
    GamepadRightShoulder,
    GamepadLeftShoulder,
    GamepadStart,
    GamepadDpadLeft,
    GamepadDpadRight,
    Count
};

/// Any keyboard key or gamepad button. A keyboard key carries the platform's key value (an SDL_Keycode),
/// a gamepad button the platform's button index (an SDL_GameControllerButton), as plain numbers.
struct Key {
    enum class Device : uint8_t { None, Keyboard, Gamepad };

    Device device = Device::None;
    int32_t code = 0;

    static constexpr Key Keyboard(int32_t code) { return {Device::Keyboard, code}; }
    static constexpr Key Gamepad(int32_t button) { return {Device::Gamepad, button}; }
    constexpr bool valid() const { return device != Device::None; }
    constexpr bool operator==(const Key&) const = default;
};

/// The keys the game's defaults use (their SDL values; engine/platform checks them against SDL's).
namespace Keys {
inline constexpr Key RightArrow = Key::Keyboard(0x4000004F);
inline constexpr Key LeftArrow = Key::Keyboard(0x40000050);
inline constexpr Key Escape = Key::Keyboard(27);
inline constexpr Key Back = Key::Keyboard(0x4000010E); // Android's back key
inline constexpr Key GamepadStart = Key::Gamepad(6);
inline constexpr Key GamepadLeftShoulder = Key::Gamepad(9);
inline constexpr Key GamepadRightShoulder = Key::Gamepad(10);
} // namespace Keys

/// The KeyCode of a Key, or KeyCode::None for keys the engine does not name.
KeyCode KeyCodeOf(Key key);
/// The Key of a KeyCode (an invalid Key for KeyCode::None).
Key KeyOf(KeyCode code);

enum class PointerPhase : uint8_t { Down, Move, Up, Cancel };

/// One pointer event in screen pixels, origin at the bottom-left corner, y up.
struct PointerEvent {
    int64_t id = 0;
    PointerPhase phase = PointerPhase::Down;
    float x = 0.0f;
    float y = 0.0f;
};

class Input {
public:
    /// True when the key went down during this frame.
    static bool GetKeyDown(KeyCode key) { return s_down[static_cast<int>(key)]; }
    /// True while the key is held.
    static bool GetKey(KeyCode key) { return s_held[static_cast<int>(key)]; }

    /// True when the key or button went down during this frame.
    static bool GetKeyDown(Key key);
    /// Every key and button that went down during this frame, in the order they went down.
    static const std::vector<Key>& KeysDown() { return s_keysDown; }

    static const std::vector<PointerEvent>& PointerEvents() { return s_pointers; }

    // Platform side.
    static void BeginFrame();
    static void PressKey(KeyCode key);
    static void ReleaseKey(KeyCode key);
    static void PressKey(Key key);
    static void ReleaseKey(Key key);
    static void PushPointer(const PointerEvent& event) { s_pointers.push_back(event); }
    static void Reset();

private:
    static inline bool s_down[static_cast<int>(KeyCode::Count)] = {};
    static inline bool s_held[static_cast<int>(KeyCode::Count)] = {};
    static inline std::vector<PointerEvent> s_pointers;
    static inline std::vector<Key> s_keysDown;
    static inline std::vector<Key> s_keysHeld;
};

} // namespace bl
