#pragma once
// How the platform's raw input becomes the engine's: SDL keys and controller buttons to KeyCodes, touch
// fingers to pointer ids, and window points to screen pixels of the render target. Pure pieces of the SDL
// backend, kept apart so that tests can pin them down. Main thread only.

#include "engine/core/Input.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace bl::platform {

/// The KeyCode of an SDL key (SDL_Keycode), or KeyCode::None for keys the game does not use.
KeyCode MapSdlKey(int32_t sdlKey);
/// The KeyCode of an SDL game-controller button (SDL_GameControllerButton), or KeyCode::None.
KeyCode MapControllerButton(int button);

/// Pointer ids for touch fingers: each finger gets its own id (1 and up; 0 is the mouse) from the
/// moment it goes down until it lifts, and ids are reused once free, so two thumbs are always apart.
class PointerIds {
public:
    /// The id of a finger going down (a finger already down keeps its id).
    int64_t Down(int64_t touch, int64_t finger);
    /// The id of a finger that is down, or -1 for one that is not.
    int64_t Find(int64_t touch, int64_t finger) const;
    /// The id of a finger lifting, or -1 for one that is not down; the id is free afterwards.
    int64_t Up(int64_t touch, int64_t finger);
    void Clear() { _down.clear(); }

private:
    struct Finger {
        int64_t touch, finger, id;
    };
    std::vector<Finger> _down;
};

/// Whether the mouse cursor shows. While keys hide it (a level being played), a key or a gamepad button
/// hides it until the mouse moves; once keys no longer hide it, it shows.
class CursorVisibility {
public:
    void SetKeysHide(bool hide) {
        _keysHide = hide;
        _visible = _visible || !hide;
    }
    void OnKeyOrButton() { _visible = _visible && !_keysHide; }
    void OnMouseMoved() { _visible = true; }
    bool visible() const { return _visible; }

private:
    bool _keysHide = false;
    bool _visible = true;
};

/// A point in window coordinates (origin top-left, y down; `windowSize` in the same units, which on a
/// high-DPI display are not pixels) in screen pixels of the render target (origin bottom-left, y up), with
/// the target shown letterboxed in a drawable of `drawableSize` pixels.
glm::vec2 WindowPointToScreen(glm::vec2 point, glm::ivec2 windowSize, glm::ivec2 drawableSize, glm::ivec2 screenSize);

} // namespace bl::platform
