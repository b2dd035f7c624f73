#pragma once
// This frame's input as the platform reported it: keys that went down, and pointer events (every touch
// finger on its own, and the mouse as pointer 0). The platform fills it at the start of a frame; the UI
// canvas consumes the pointer events; components query keys. Main thread only.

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

    static const std::vector<PointerEvent>& PointerEvents() { return s_pointers; }

    // Platform side.
    static void BeginFrame();
    static void PressKey(KeyCode key);
    static void ReleaseKey(KeyCode key);
    static void PushPointer(const PointerEvent& event) { s_pointers.push_back(event); }
    static void Reset();

private:
    static inline bool s_down[static_cast<int>(KeyCode::Count)] = {};
    static inline bool s_held[static_cast<int>(KeyCode::Count)] = {};
    static inline std::vector<PointerEvent> s_pointers;
};

} // namespace bl
