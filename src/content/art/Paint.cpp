/*
 * Builds shapes as distance functions with bounding boxes and rasterises them into a premultiplied
 * float canvas. Combinators wrap the functions of their operands, so a Shape owns all it needs and
 * can outlive its inputs. Canvas::Draw turns distance into edge coverage and blends; At and
 * ToSprite convert back to straight alpha. A thread-local row band, set by PaintOnlyRows, is read
 * when a Canvas is constructed and limits what it stores.
 */
#include "content/art/Paint.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bl::content::art {

Shape Circle(glm::vec2 centre, float radius) {
    return {[=](glm::vec2 p) { return glm::length(p - centre) - radius; }, centre - glm::vec2(radius),
            centre + glm::vec2(radius)};
}

// Both radii must be nonzero, as they divide. With radii (10, 5), a point 12 to the right of the
// centre has k = 1.2 and a gradient of 0.1, giving 0.2 / 0.1 = 2 pixels.
Shape Ellipse(glm::vec2 centre, glm::vec2 radii) {
    // The first-order distance (k - 1) / |grad k|: exact on the axes, close enough elsewhere for
    // antialiasing.
    return {[=](glm::vec2 p) {
                const glm::vec2 q = (p - centre) / radii;
                const float k = glm::length(q);
                if (k < 1e-6f) {
                    // At the centre the gradient would divide by zero, so the depth to the nearest
                    // edge is returned directly.
                    return -std::min(radii.x, radii.y);
                }
                const glm::vec2 gradient = q / (radii * k);
                return (k - 1.0f) / std::max(glm::length(gradient), 1e-6f);
            },
            centre - radii, centre + radii};
}

Shape RoundRect(glm::vec2 centre, glm::vec2 half, float radius) {
    return {[=](glm::vec2 p) {
                // Measures from a core rectangle shrunk by the radius, then takes the radius off.
                // With half (10, 5) and radius 2, a point 13 to the right gives q = (5, -3) and a
                // distance of 5 - 2 = 3. The min term supplies the negative depth inside the core.
                const glm::vec2 q = glm::abs(p - centre) - half + glm::vec2(radius);
                return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) -
                       radius;
            },
            centre - half, centre + half};
}

Shape Line(glm::vec2 a, glm::vec2 b, float width) {
    const glm::vec2 r(width * 0.5f);
    return {[=](glm::vec2 p) {
                const glm::vec2 ab = b - a;
                // The nearest point's position along the segment; clamping it makes the round
                // ends. The floor on the divisor turns a segment with a equal to b into a dot
                // instead of a division by zero.
                const float t =
                    std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
                return glm::length(p - (a + ab * t)) - width * 0.5f;
            },
            glm::min(a, b) - r, glm::max(a, b) + r};
}

Shape Polygon(std::vector<glm::vec2> points) {
    glm::vec2 lo(std::numeric_limits<float>::max());
    glm::vec2 hi(std::numeric_limits<float>::lowest());
    for (const glm::vec2 p : points) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {[pts = std::move(points)](glm::vec2 p) {
                float d = std::numeric_limits<float>::max();
                bool inside = false;
                // j trails i by one and starts at the last point, so the first pass handles the
                // closing edge.
                for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                    const glm::vec2 e = pts[j] - pts[i];
                    const glm::vec2 w = p - pts[i];
                    const float t = std::clamp(glm::dot(w, e) / std::max(glm::dot(e, e), 1e-6f), 0.0f, 1.0f);
                    d = std::min(d, glm::length(w - e * t));
                    // Even-odd test: a ray to the right flips `inside` at each edge it crosses.
                    // The one-sided comparison counts a vertex shared by two edges consistently,
                    // and it rejects horizontal edges, which would divide by zero below.
                    if ((pts[i].y > p.y) != (pts[j].y > p.y) &&
                        p.x < (pts[j].x - pts[i].x) * (p.y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x) {
                        inside = !inside;
                    }
                }
                return inside ? -d : d;
            },
            lo, hi};
}

Shape Outline(Shape shape, float width) {
    const glm::vec2 r(width * 0.5f);
    // The box is worked out before the shape is moved into the lambda. It grows by half the width,
    // because that much of the stroke lies outside the edge.
    const glm::vec2 lo = shape.min - r;
    const glm::vec2 hi = shape.max + r;
    return {[s = std::move(shape), width](glm::vec2 p) { return std::abs(s(p)) - width * 0.5f; }, lo, hi};
}

// The smaller distance wins. Deep inside an overlap this can understate the depth, but its sign
// stays right, which is what coverage depends on.
Shape Union(Shape a, Shape b) {
    const glm::vec2 lo = glm::min(a.min, b.min);
    const glm::vec2 hi = glm::max(a.max, b.max);
    return {[a = std::move(a), b = std::move(b)](glm::vec2 p) { return std::min(a(p), b(p)); }, lo, hi};
}

// Negating b turns it inside out: 3 inside a and 1 inside b gives max(-3, 1) = 1, outside. Cutting
// adds nothing, so a's box still holds the result.
Shape Subtract(Shape a, Shape b) {
    const glm::vec2 lo = a.min;
    const glm::vec2 hi = a.max;
    return {[a = std::move(a), b = std::move(b)](glm::vec2 p) { return std::max(a(p), -b(p)); }, lo, hi};
}

// Boxes that do not meet give a min beyond the max; Draw then visits few or no pixels.
Shape Intersect(Shape a, Shape b) {
    const glm::vec2 lo = glm::max(a.min, b.min);
    const glm::vec2 hi = glm::min(a.max, b.max);
    return {[a = std::move(a), b = std::move(b)](glm::vec2 p) { return std::max(a(p), b(p)); }, lo, hi};
}

Shape Rotated(Shape shape, glm::vec2 pivot, float degrees) {
    const float r = glm::radians(degrees);
    const float c = std::cos(r);
    const float s = std::sin(r);
    // The box of the turned corners of the shape's box.
    glm::vec2 lo(std::numeric_limits<float>::max());
    glm::vec2 hi(std::numeric_limits<float>::lowest());
    for (const glm::vec2 corner :
         {shape.min, shape.max, glm::vec2(shape.min.x, shape.max.y), glm::vec2(shape.max.x, shape.min.y)}) {
        const glm::vec2 q = corner - pivot;
        const glm::vec2 turned = pivot + glm::vec2(c * q.x - s * q.y, s * q.x + c * q.y);
        lo = glm::min(lo, turned);
        hi = glm::max(hi, turned);
    }
    return {[shape = std::move(shape), pivot, c, s](glm::vec2 p) {
                // Turn the point back by the same angle.
                const glm::vec2 q = p - pivot;
                // With 90 degrees, a point 1 above the pivot samples the original 1 to its right,
                // so what was on the right appears on top.
                return shape(pivot + glm::vec2(c * q.x + s * q.y, -s * q.x + c * q.y));
            },
            lo, hi};
}

glm::vec4 Rgba(int r, int g, int b, int a) {
    return glm::vec4(r, g, b, a) / 255.0f;
}

// y0 and y1 must differ, since their difference divides. Beyond them the end colours continue
// unchanged.
Fill VerticalGradient(float y0, glm::vec4 bottom, float y1, glm::vec4 top) {
    return [=](glm::vec2 p) { return glm::mix(bottom, top, std::clamp((p.y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}

namespace {
// The rows the canvases made on this thread hold; all of them outside a PaintOnlyRows scope.
thread_local int t_firstRow = 0;
thread_local int t_endRow = std::numeric_limits<int>::max();
} // namespace

// A negative first row becomes 0, and an end before the first gives an empty band: (20, 5) holds
// rows 20 to 20, that is, none.
PaintOnlyRows::PaintOnlyRows(int first, int end) {
    t_firstRow = std::max(first, 0);
    t_endRow = std::max(end, t_firstRow);
}

// Resets to the full range rather than to earlier values, so an inner scope would end the outer
// one's limit too.
PaintOnlyRows::~PaintOnlyRows() {
    t_firstRow = 0;
    t_endRow = std::numeric_limits<int>::max();
}

// The band is fixed here; a scope that ends later does not change this canvas. _pixels is sized
// from the two row members, so they must stay declared before it. For height 100, a band of 120 to
// 200 becomes 100 to 100 and holds no pixels.
Canvas::Canvas(int width, int height)
    : _width(width), _height(height), _firstRow(std::min(t_firstRow, std::max(height, 0))),
      _endRow(std::min(t_endRow, std::max(height, 0))),
      _pixels(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(_endRow - _firstRow)) {}

void Canvas::Draw(const Shape& shape, glm::vec4 color) {
    Draw(shape, [color](glm::vec2) { return color; });
}

void Canvas::Draw(const Shape& shape, const Fill& fill) {
    // Only the shape's box, one pixel wider for the antialiased edge.
    const int x0 = std::max(0, static_cast<int>(std::floor(shape.min.x)) - 1);
    // Starting at the held rows matters for memory too: Index subtracts _firstRow, and a lower y
    // would wrap around.
    const int y0 = std::max(_firstRow, static_cast<int>(std::floor(shape.min.y)) - 1);
    const int x1 = std::min(_width, static_cast<int>(std::ceil(shape.max.x)) + 1);
    const int y1 = std::min(_endRow, static_cast<int>(std::ceil(shape.max.y)) + 1);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const glm::vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            // The distance at the pixel's centre becomes coverage: -0.5 or less is full, 0 is
            // half, 0.5 or more is none.
            const float coverage = std::clamp(0.5f - shape(p), 0.0f, 1.0f);
            if (coverage <= 0.0f) {
                continue;
            }
            const glm::vec4 c = fill(p);
            const float a = c.a * coverage;
            glm::vec4& dst = _pixels[Index(x, y)];
            // The fill's straight colour is premultiplied here, so source-over needs one multiply
            // of the old pixel and no division.
            dst = glm::vec4(glm::vec3(c) * a, a) + dst * (1.0f - a);
        }
    }
}

// scaleX and scaleY are the lattice cell's size in pixels and must be nonzero; unequal values
// stretch the grain along one axis.
void Canvas::Grain(float strength, uint32_t seed, float scaleX, float scaleY) {
    // Value noise on a coarse lattice, so that grain reads as fibres rather than sparkle.
    auto hash = [seed](int x, int y) {
        // Unsigned arithmetic wraps by definition, so the same seed and cell give the same value
        // in whichever band they are painted.
        uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                     seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<float>(h ^ (h >> 16)) / 4294967295.0f;
    };
    for (int y = _firstRow; y < _endRow; ++y) {
        for (int x = 0; x < _width; ++x) {
            const float fx = static_cast<float>(x) / scaleX;
            const float fy = static_cast<float>(y) / scaleY;
            const int ix = static_cast<int>(std::floor(fx));
            const int iy = static_cast<int>(std::floor(fy));
            const float tx = fx - static_cast<float>(ix);
            const float ty = fy - static_cast<float>(iy);
            const float n = glm::mix(glm::mix(hash(ix, iy), hash(ix + 1, iy), tx),
                                     glm::mix(hash(ix, iy + 1), hash(ix + 1, iy + 1), tx), ty);
            glm::vec4& px = _pixels[Index(x, y)];
            // Noise of 0.5 leaves the colour alone; strength 0.1 gives factors from 0.9 to 1.1.
            const float k = 1.0f + (n - 0.5f) * 2.0f * strength;
            // Premultiplied colour must not exceed alpha, or converting back to straight alpha
            // would give values above 1.
            px = glm::vec4(glm::min(glm::vec3(px) * k, glm::vec3(px.a)), px.a);
        }
    }
}

// Rows are checked but x is not: it must lie in [0, width).
glm::vec4 Canvas::At(int x, int y) const {
    if (y < _firstRow || y >= _endRow) {
        return glm::vec4(0.0f);
    }
    const glm::vec4 p = _pixels[Index(x, y)];
    return p.a > 0.0f ? glm::vec4(glm::vec3(p) / p.a, p.a) : glm::vec4(0.0f);
}

std::shared_ptr<Sprite> Canvas::ToSprite(std::string name, SpriteBorder border) const {
    // The rows not held stay transparent.
    std::vector<uint8_t> rgba(static_cast<size_t>(std::max(_width, 0)) *
                              static_cast<size_t>(std::max(_height, 0)) * 4);
    // Shifts the held pixels to their place in the full image: a band from row 10 at width 64
    // starts at pixel 640.
    const size_t first = static_cast<size_t>(_firstRow) * static_cast<size_t>(_width);
    for (size_t i = 0; i < _pixels.size(); ++i) {
        const glm::vec4 p = _pixels[i];
        const glm::vec4 straight = p.a > 0.0f ? glm::vec4(glm::vec3(p) / p.a, p.a) : glm::vec4(0.0f);
        for (int k = 0; k < 4; ++k) {
            rgba[(first + i) * 4 + static_cast<size_t>(k)] =
                static_cast<uint8_t>(std::lround(std::clamp(straight[k], 0.0f, 1.0f) * 255.0f));
        }
    }
    return Sprite::Create(std::move(name), _width, _height, std::move(rgba), border);
}

} // namespace bl::content::art
