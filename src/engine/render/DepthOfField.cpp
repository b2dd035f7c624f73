#include "engine/render/DepthOfField.h"

#include <algorithm>

namespace bl {
namespace {

// The height of a 35 mm film frame, in metres (world units).
constexpr float kFilmHeight = 0.024f;

} // namespace

DepthOfField::Lens DepthOfField::LensTerms() const {
    const float f = std::max(focalLength, 1.0f) * 0.001f;
    const float focus = std::max(focusDistance, f + 1e-4f);
    const float n = std::max(aperture, 0.1f);
    // Thin lens: the circle of confusion on the film, then as a part of the frame's height.
    return {focus, f * f / (n * (focus - f) * kFilmHeight * 2.0f)};
}

float DepthOfField::BlurRadius(float distance) const {
    const Lens lens = LensTerms();
    const float radius = (distance - lens.focus) * lens.coefficient / std::max(distance, 1e-4f);
    return std::clamp(radius, -maxBlur, maxBlur);
}

} // namespace bl
