/*
 * Paints the icon on a Canvas in a 256-unit design space and returns it as bytes. PaintIcon picks
 * the pixel scale, lays the tile, has PaintBottles draw over it, then reads the canvas back pixel
 * by pixel. Later draws cover earlier ones, so the order of the Draw calls is the depth order.
 */
#include "content/art/Icon.h"

#include "content/art/Paint.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace bl::content::art {
namespace {

using glm::vec2;

// The icon is designed on a 256-unit square; `s` scales a length to pixels.
struct Design {
    // Pixels per design unit: a 512-pixel icon has 2, a 64-pixel one 0.25.
    float s;
    vec2 P(float x, float y) const { return vec2(x, y) * s; }
    float L(float v) const { return v * s; }
};

void PaintBottles(Canvas& c, const Design& d, float scale) {
    // Around the icon's centre, so that the maskable form can shrink them into its safe zone.
    const auto p = [&](float x, float y) {
        // At scale 0.72 an x of 170 becomes 128 + 42 * 0.72 = 158.24 before the conversion to
        // pixels.
        return d.P(128.0f + (x - 128.0f) * scale, 128.0f + (y - 128.0f) * scale);
    };
    const auto l = [&](float v) { return d.L(v * scale); };
    // At the smallest sizes the white outlines carry the shapes, so they keep at least a pixel and a bit.
    const float outline = std::max(l(8.0f), 1.4f);

    // A round water bottle behind, to the right.
    const vec2 waterFoot = p(170.0f, 42.0f);
    // The parts below are fractions of this height and overlap, so no gap opens at any size: the
    // ellipse ends at 0.72, the neck spans 0.68 to 0.88.
    const float wh = l(118.0f);
    Shape water =
        Union(Union(Ellipse(waterFoot + vec2(0.0f, wh * 0.36f), vec2(wh * 0.36f)),
                    RoundRect(waterFoot + vec2(0.0f, wh * 0.12f), vec2(wh * 0.26f, wh * 0.12f), wh * 0.05f)),
              RoundRect(waterFoot + vec2(0.0f, wh * 0.78f), vec2(wh * 0.12f, wh * 0.1f), wh * 0.02f));
    Shape cap = RoundRect(waterFoot + vec2(0.0f, wh * 0.93f), vec2(wh * 0.16f, wh * 0.08f), wh * 0.03f);
    // The outline straddles the edge, and the fill drawn next covers its inner half. Outlining the
    // union, not the parts, keeps white seams out of the joints.
    c.Draw(Outline(water, outline), Rgba(255, 255, 255));
    c.Draw(water, VerticalGradient(waterFoot.y, Rgba(90, 170, 235), waterFoot.y + wh, Rgba(190, 232, 255)));
    c.Draw(cap, Rgba(30, 80, 170));
    c.Draw(Line(waterFoot + vec2(-wh * 0.2f, wh * 0.5f), waterFoot + vec2(-wh * 0.06f, wh * 0.62f), l(7.0f)),
           Rgba(255, 255, 255, 170));

    // A tall wine bottle in front, to the left.
    const vec2 foot = p(98.0f, 34.0f);
    const float h = l(190.0f);
    // Half the bottle's width, since RoundRect takes half-sizes; the bottle is 0.4 h wide.
    const float w = h * 0.2f;
    Shape body = RoundRect(foot + vec2(0.0f, h * 0.3f), vec2(w, h * 0.3f), w * 0.35f);
    Shape shoulder = Polygon({foot + vec2(-w, h * 0.55f), foot + vec2(w, h * 0.55f),
                              foot + vec2(w * 0.36f, h * 0.74f), foot + vec2(-w * 0.36f, h * 0.74f)});
    Shape neck = RoundRect(foot + vec2(0.0f, h * 0.84f), vec2(w * 0.36f, h * 0.16f), w * 0.1f);
    Shape wine = Union(Union(body, shoulder), neck);
    c.Draw(Outline(wine, outline), Rgba(255, 255, 255));
    c.Draw(wine, VerticalGradient(foot.y, Rgba(40, 70, 30), foot.y + h, Rgba(70, 110, 50)));
    c.Draw(RoundRect(foot + vec2(0.0f, h * 0.97f), vec2(w * 0.4f, h * 0.05f), w * 0.08f), Rgba(196, 150, 96));
    c.Draw(RoundRect(foot + vec2(0.0f, h * 0.3f), vec2(w * 0.86f, h * 0.13f), w * 0.12f),
           Rgba(250, 238, 214));
    c.Draw(RoundRect(foot + vec2(0.0f, h * 0.3f), vec2(w * 0.86f, h * 0.035f), 0.0f), Rgba(150, 22, 48));
    c.Draw(Line(foot + vec2(-w * 0.55f, h * 0.48f), foot + vec2(-w * 0.55f, h * 0.08f), l(7.0f)),
           Rgba(255, 255, 255, 110));
}

} // namespace

std::vector<uint8_t> PaintIcon(int size, IconShape shape) {
    assert(size >= 1 && size <= 4096);
    // The assert vanishes in builds with NDEBUG; the clamp still bounds the allocation there, and
    // a size of 0 gives one pixel.
    size = std::clamp(size, 1, 4096);
    Canvas c(size, size);
    const Design d{static_cast<float>(size) / 256.0f};
    const auto tile = VerticalGradient(0.0f, Rgba(70, 6, 22), d.L(256.0f), Rgba(150, 24, 50));
    if (shape == IconShape::Maskable) {
        c.Draw(RoundRect(d.P(128.0f, 128.0f), d.P(128.0f, 128.0f), 0.0f), tile);
        // At 0.72 the wine bottle's foot lies at 60.3 and its top near 200 design units, within
        // the middle 80 % (25.6 to 230.4).
        PaintBottles(c, d, 0.72f);
    } else {
        c.Draw(RoundRect(d.P(128.0f, 128.0f), d.P(120.0f, 120.0f), d.L(44.0f)), tile);
        // The border is 3 design units wide, about 0.56 pixels at size 48 and thinner still below
        // that.
        if (size >= 48) {
            c.Draw(Outline(RoundRect(d.P(128.0f, 128.0f), d.P(114.0f, 114.0f), d.L(39.0f)), d.L(3.0f)),
                   Rgba(242, 190, 60, 200));
        }
        PaintBottles(c, d, 0.9f);
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const glm::vec4 p = c.At(x, y);
            uint8_t* out = rgba.data() +
                           (static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4;
            for (int k = 0; k < 4; ++k) {
                // Clamping first keeps the cast in range; 0.5 becomes 127.5 and rounds to 128.
                out[k] = static_cast<uint8_t>(std::lround(std::clamp(p[k], 0.0f, 1.0f) * 255.0f));
            }
        }
    }
    return rgba;
}

} // namespace bl::content::art
