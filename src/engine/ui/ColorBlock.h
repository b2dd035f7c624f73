#pragma once
// The tints a Selectable gives its target graphic in each state, and how fast it changes between them. The
// graphic is drawn as its own colour × the tint of the current state × `colorMultiplier`; a change of state
// fades the tint linearly over `fadeDuration` seconds of real time (unaffected by the time scale).

#include <glm/glm.hpp>

namespace bl {

struct ColorBlock {
    glm::vec4 normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec4 highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
    glm::vec4 pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1.0f};
    glm::vec4 selectedColor{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
    glm::vec4 disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};
    float colorMultiplier = 1.0f;
    /// Seconds of real time; 0 or less changes the tint at once.
    float fadeDuration = 0.1f;

    bool operator==(const ColorBlock&) const = default;
};

} // namespace bl
