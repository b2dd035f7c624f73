#pragma once
// Colour steps for canvas graphics (Image, Text), in the tween library's own voice:
//
//     Sequence::Create().Chain(Tweens::Color(fadeImage, black, 0.5).From(clear)).Start();
//
// The step animates Graphic::color() (what code sets, not the Selectable tint) and ends quietly when
// the graphic's object is destroyed. Main thread only.

#include "engine/tween/TweenBuilder.h"

#include <glm/glm.hpp>

namespace bl {

class Graphic;

namespace Tweens {

/// To colour `end` (red, green, blue, alpha in [0, 1]) over `seconds`.
TweenBuilder Color(Graphic& target, glm::vec4 end, double seconds);
/// Only the alpha, to `end`, over `seconds`; red, green and blue are left as they are at each step.
TweenBuilder Alpha(Graphic& target, float end, double seconds);

} // namespace Tweens
} // namespace bl
