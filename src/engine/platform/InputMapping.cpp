/*
 * Turns raw SDL input into engine values. Key and button codes pass straight through Key into
 * KeyCodeOf, the list of fingers now down is the only state kept, and a window point is scaled to
 * drawable pixels before the letterbox is undone.
 */
#include "engine/platform/InputMapping.h"

#include "engine/render/Letterbox.h"

#include <SDL2/SDL.h>
#include <algorithm>

namespace bl::platform {

// The engine's table of named keys is written with SDL's values; these mappings read it.
KeyCode MapSdlKey(int32_t sdlKey) { return KeyCodeOf(Key::Keyboard(sdlKey)); }

KeyCode MapControllerButton(int button) { return KeyCodeOf(Key::Gamepad(button)); }

int64_t PointerIds::Down(int64_t touch, int64_t finger) {
    if (const int64_t id = Find(touch, finger); id >= 0) {
        return id;
    }
    // Takes the lowest id that no finger holds: with 1 and 2 down, lifting 1 gives 1 to the next
    // finger.
    int64_t id = 1;
    while (std::any_of(_down.begin(), _down.end(), [&](const Finger& f) { return f.id == id; })) {
        ++id;
    }
    _down.push_back({touch, finger, id});
    return id;
}

int64_t PointerIds::Find(int64_t touch, int64_t finger) const {
    for (const Finger& f : _down) {
        if (f.touch == touch && f.finger == finger) {
            return f.id;
        }
    }
    return -1;
}

int64_t PointerIds::Up(int64_t touch, int64_t finger) {
    const int64_t id = Find(touch, finger);
    std::erase_if(_down, [&](const Finger& f) { return f.touch == touch && f.finger == finger; });
    return id;
}

glm::vec2 WindowPointToScreen(glm::vec2 point, glm::ivec2 windowSize, glm::ivec2 drawableSize, glm::ivec2 screenSize) {
    // A window without area would divide by zero below, so it gives (-1, -1) instead.
    if (windowSize.x <= 0 || windowSize.y <= 0) {
        return glm::vec2(-1.0f);
    }
    const glm::vec2 pixel = point * glm::vec2(drawableSize) / glm::vec2(windowSize);
    const PixelRect fitted = FitTarget(screenSize.x, screenSize.y, drawableSize.x, drawableSize.y);
    return WindowToTarget(pixel, fitted, screenSize.x, screenSize.y, drawableSize.y);
}

} // namespace bl::platform
