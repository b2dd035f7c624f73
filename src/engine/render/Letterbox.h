#pragma once
// Where the render target lands in the window: scaled to fit, centred, with bars on the two sides that
// are left over. Pure functions; GL-free.

#include <glm/glm.hpp>

namespace bl {

/// A rectangle of window pixels, origin at the bottom-left corner.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// The largest rectangle of the target's aspect that fits the window, centred. Empty when either size
/// is not positive.
PixelRect FitTarget(int targetWidth, int targetHeight, int windowWidth, int windowHeight);

/// A window pixel (origin top-left, y down, as windowing systems report it) in target pixels (origin
/// bottom-left, y up, as the canvases measure). Points in the bars land outside the target.
glm::vec2 WindowToTarget(glm::vec2 windowPixel, const PixelRect& fitted, int targetWidth, int targetHeight,
                         int windowHeight);

} // namespace bl
