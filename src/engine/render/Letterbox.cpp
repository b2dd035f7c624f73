/*
 * Fits a target into a window at its own aspect ratio, centred, and maps window pixels back to
 * target pixels.
 */
#include "engine/render/Letterbox.h"

#include <algorithm>
#include <cmath>

namespace bl {

PixelRect FitTarget(int targetWidth, int targetHeight, int windowWidth, int windowHeight) {
    if (targetWidth <= 0 || targetHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) {
        return {};
    }
    // The smaller ratio fits both sides: 1600x900 in 800x600 scales by 0.5 to 800x450, placed at y
    // = 75.
    const double scale = std::min(static_cast<double>(windowWidth) / targetWidth,
                                  static_cast<double>(windowHeight) / targetHeight);
    // The clamp keeps at least one pixel when a very thin target rounds to 0.
    const int width = std::clamp(static_cast<int>(std::lround(targetWidth * scale)), 1, windowWidth);
    const int height = std::clamp(static_cast<int>(std::lround(targetHeight * scale)), 1, windowHeight);
    return {(windowWidth - width) / 2, (windowHeight - height) / 2, width, height};
}

glm::vec2 WindowToTarget(glm::vec2 windowPixel, const PixelRect& fitted, int targetWidth, int targetHeight,
                         int windowHeight) {
    if (fitted.width <= 0 || fitted.height <= 0) {
        return glm::vec2(-1.0f);
    }
    const float upX = windowPixel.x - static_cast<float>(fitted.x);
    // Flips y to count upwards: in that example window y 300 gives 600 - 300 - 75 = 225, which
    // scales to 450.
    const float upY = static_cast<float>(windowHeight) - windowPixel.y - static_cast<float>(fitted.y);
    return {upX * static_cast<float>(targetWidth) / static_cast<float>(fitted.width),
            upY * static_cast<float>(targetHeight) / static_cast<float>(fitted.height)};
}

} // namespace bl
