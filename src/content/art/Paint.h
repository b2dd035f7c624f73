#pragma once
// A small raster painter for the game's sprites: shapes given by signed distances in pixels, drawn
// antialiased with source-over blending onto a transparent canvas. y grows upwards, (0, 0) is the
// bottom-left pixel's corner, as in a Sprite. CPU only.

#include "engine/ui/Sprite.h"

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

namespace bl::content::art {

/// A signed distance in pixels (negative inside) and a box that holds every point inside.
struct Shape {
    std::function<float(glm::vec2)> distance;
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    float operator()(glm::vec2 p) const { return distance(p); }
};
/// The colour at a point, for gradients; straight (not premultiplied) alpha.
using Fill = std::function<glm::vec4(glm::vec2)>;

Shape Circle(glm::vec2 centre, float radius);
Shape Ellipse(glm::vec2 centre, glm::vec2 radii);
/// A rectangle of half-size `half` with corners rounded by `radius`.
Shape RoundRect(glm::vec2 centre, glm::vec2 half, float radius);
/// A segment from `a` to `b`, `width` thick with round ends.
Shape Line(glm::vec2 a, glm::vec2 b, float width);
/// A simple polygon, points in either order.
Shape Polygon(std::vector<glm::vec2> points);
/// The outline of `shape`, `width` thick, centred on its edge.
Shape Outline(Shape shape, float width);
Shape Union(Shape a, Shape b);
Shape Subtract(Shape a, Shape b);
Shape Intersect(Shape a, Shape b);
/// `shape` turned by `degrees` anticlockwise about `pivot`.
Shape Rotated(Shape shape, glm::vec2 pivot, float degrees);

/// A colour from 0..255 components.
glm::vec4 Rgba(int r, int g, int b, int a = 255);
/// A vertical gradient from `bottom` at y0 to `top` at y1.
Fill VerticalGradient(float y0, glm::vec4 bottom, float y1, glm::vec4 top);

/// While one lives, the canvases made on this thread hold and paint only the rows [first, end) of their
/// height, and their sprites are transparent elsewhere. Every pixel is painted from its own position
/// alone, so a painter run once for each band of rows paints, band by band, the pixels it paints whole:
/// the browser spreads the painting of a large sprite over frames this way. Scopes do not nest.
class PaintOnlyRows {
public:
    PaintOnlyRows(int first, int end);
    ~PaintOnlyRows();
    PaintOnlyRows(const PaintOnlyRows&) = delete;
    PaintOnlyRows& operator=(const PaintOnlyRows&) = delete;
};

class Canvas {
public:
    /// A transparent canvas; within a PaintOnlyRows scope, only those of its rows.
    Canvas(int width, int height);

    int width() const { return _width; }
    int height() const { return _height; }

    void Draw(const Shape& shape, glm::vec4 color);
    void Draw(const Shape& shape, const Fill& fill);
    /// Darkens or lightens what is painted by a small deterministic grain (paper, wood), alpha kept.
    void Grain(float strength, uint32_t seed, float scaleX = 1.0f, float scaleY = 1.0f);

    std::shared_ptr<Sprite> ToSprite(std::string name, SpriteBorder border = {}) const;
    /// The painted colour at a pixel, straight alpha (transparent in a row the canvas does not hold).
    glm::vec4 At(int x, int y) const;

private:
    int _width;
    int _height;
    // The rows held, [_firstRow, _endRow).
    int _firstRow;
    int _endRow;
    // Premultiplied RGBA, the held rows only.
    std::vector<glm::vec4> _pixels;
    size_t Index(int x, int y) const {
        return static_cast<size_t>(y - _firstRow) * static_cast<size_t>(_width) + static_cast<size_t>(x);
    }
};

} // namespace bl::content::art
