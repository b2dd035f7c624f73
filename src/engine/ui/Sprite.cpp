/*
 * Checks a sprite's size, byte count and border once in Create, the only caller of the private
 * constructor here, so the other methods can rely on them. Size and border stay fixed afterwards;
 * SetPixels swaps the pixel data and raises the revision.
 */
#include "engine/ui/Sprite.h"

#include "engine/core/Log.h"

#include <utility>

namespace bl {

std::shared_ptr<Sprite> Sprite::Create(std::string name, int width, int height, std::vector<uint8_t> rgba,
                                       SpriteBorder border) {
    if (width <= 0 || height <= 0) {
        Log::Error("Sprite '" + name + "': size " + std::to_string(width) + " x " + std::to_string(height) +
                   " is not positive");
        return nullptr;
    }
    // Widened before multiplying, since int would overflow on large sizes: 30000 x 30000 x 4 is
    // 3.6 billion.
    const size_t expected = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (rgba.size() != expected) {
        Log::Error("Sprite '" + name + "': " + std::to_string(rgba.size()) + " bytes given, " +
                   std::to_string(expected) + " needed for " + std::to_string(width) + " x " +
                   std::to_string(height) + " RGBA8");
        return nullptr;
    }
    // Opposite borders may meet but not overlap: left 4 and right 4 fit a width of 8 and leave no
    // middle.
    const bool borderFits = border.left >= 0 && border.bottom >= 0 && border.right >= 0 && border.top >= 0 &&
                            border.left + border.right <= width && border.bottom + border.top <= height;
    if (!borderFits) {
        Log::Error("Sprite '" + name + "': border (" + std::to_string(border.left) + ", " +
                   std::to_string(border.bottom) + ", " + std::to_string(border.right) + ", " +
                   std::to_string(border.top) + ") does not fit " + std::to_string(width) + " x " +
                   std::to_string(height));
        return nullptr;
    }
    return std::shared_ptr<Sprite>(new Sprite(std::move(name), width, height, std::move(rgba), border));
}

Sprite::Sprite(std::string name, int width, int height, std::vector<uint8_t> rgba, SpriteBorder border)
    : _name(std::move(name)), _width(width), _height(height), _pixels(std::move(rgba)), _border(border) {}

glm::vec4 Sprite::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) {
        return glm::vec4(0.0f);
    }
    // With width 4, pixel (1, 2) starts at byte (2 x 4 + 1) x 4 = 36.
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)) * 4;
    return glm::vec4(_pixels[i], _pixels[i + 1], _pixels[i + 2], _pixels[i + 3]) / 255.0f;
}

bool Sprite::SetPixels(std::vector<uint8_t> rgba) {
    // The stored size is the one Create accepted, so matching it keeps PixelAt's index inside the
    // buffer.
    if (rgba.size() != _pixels.size()) {
        Log::Error("Sprite '" + _name + "': " + std::to_string(rgba.size()) + " bytes given, " +
                   std::to_string(_pixels.size()) + " needed; pixels left unchanged");
        return false;
    }
    _pixels = std::move(rgba);
    // Raised even when the new bytes equal the old ones, as they are not compared.
    ++_revision;
    return true;
}

} // namespace bl
