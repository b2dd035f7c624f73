#include "engine/core/Input.h"

#include <algorithm>

namespace bl {

void Input::BeginFrame() {
    std::fill(std::begin(s_down), std::end(s_down), false);
    s_pointers.clear();
}

void Input::PressKey(KeyCode key) {
    const int i = static_cast<int>(key);
    if (!s_held[i]) {
        s_down[i] = true;
    }
    s_held[i] = true;
}

void Input::ReleaseKey(KeyCode key) { s_held[static_cast<int>(key)] = false; }

void Input::Reset() {
    std::fill(std::begin(s_down), std::end(s_down), false);
    std::fill(std::begin(s_held), std::end(s_held), false);
    s_pointers.clear();
}

} // namespace bl
