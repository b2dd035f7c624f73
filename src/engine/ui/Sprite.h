#pragma once
// A CPU-side image for the canvas: a name, a size in pixels, RGBA8 pixels and an optional 9-slice border.
// Pixel (x, y) is at byte (y × width + x) × 4, with y = 0 the bottom row (the canvas's y grows upwards, as a
// GL texture's rows do). Sprites are shared (std::shared_ptr); the renderer uploads them and uploads again
// when `revision` changes. Main thread only.

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

namespace bl {

/// The 9-slice border in pixels from each edge; the corners keep their size when the image is stretched.
struct SpriteBorder {
    int left = 0;
    int bottom = 0;
    int right = 0;
    int top = 0;
    bool operator==(const SpriteBorder&) const = default;
};

class Sprite {
public:
    /// A sprite of width × height pixels; `rgba` holds width × height × 4 bytes. Returns nullptr and logs an
    /// error when a size is not positive, the byte count is wrong, or the border does not fit the size.
    static std::shared_ptr<Sprite> Create(std::string name, int width, int height, std::vector<uint8_t> rgba,
                                          SpriteBorder border = {});

    const std::string& name() const { return _name; }
    int width() const { return _width; }
    int height() const { return _height; }
    const std::vector<uint8_t>& pixels() const { return _pixels; }
    SpriteBorder border() const { return _border; }
    bool hasBorder() const { return _border != SpriteBorder{}; }
    /// The pixel at (x, y) as floats in [0, 1]; transparent black outside the image.
    glm::vec4 PixelAt(int x, int y) const;

    /// Replaces the pixels, keeping the size; false (and a log line, pixels unchanged) on a wrong byte count.
    bool SetPixels(std::vector<uint8_t> rgba);
    /// Changes whenever the pixels do.
    uint64_t revision() const { return _revision; }

private:
    Sprite(std::string name, int width, int height, std::vector<uint8_t> rgba, SpriteBorder border);

    std::string _name;
    int _width;
    int _height;
    std::vector<uint8_t> _pixels;
    SpriteBorder _border;
    uint64_t _revision = 1;
};

} // namespace bl
