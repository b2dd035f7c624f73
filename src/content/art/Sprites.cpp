// The painted sprites. Each painter draws on a canvas with y up; sizes are the sprites' pixels, chosen
// at about the size the canvases show them at 1080 lines.
#include "content/art/Sprites.h"

#include "content/art/Paint.h"
#include "engine/core/Log.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace bl::content::art {
namespace {

using glm::vec2;
using glm::vec4;

// The shared palette. White also serves for sprites that get their colour from the image showing
// them, as a tint leaves nothing of its own to fight with.
const vec4 kWhite = Rgba(255, 255, 255);
const vec4 kCream = Rgba(250, 238, 214);
const vec4 kInk = Rgba(60, 36, 20);
const vec4 kWineDark = Rgba(96, 10, 30);
const vec4 kWine = Rgba(150, 22, 48);
const vec4 kWaterLight = Rgba(140, 210, 250);
const vec4 kWaterDeep = Rgba(18, 52, 110);
const vec4 kGold = Rgba(242, 190, 60);
const vec4 kGoldDark = Rgba(176, 118, 24);
const vec4 kWood = Rgba(120, 70, 34);
const vec4 kWoodDark = Rgba(78, 42, 20);
const vec4 kParchment = Rgba(246, 232, 198);

float Pi() {
    return std::numbers::pi_v<float>;
}

// A star of `points` spikes between radii `inner` and `outer`, the first spike at `turnDegrees`. Many
// spikes make a rosette whose distance is measured along the radius, close enough for antialiasing.
Shape Star(vec2 c, float inner, float outer, int points, float turnDegrees = 90.0f) {
    if (points <= 6) {
        // Few spikes: an exact polygon, straight-edged, and cheap enough.
        std::vector<vec2> pts;
        // Corners alternate between outer and inner radius, starting with a spike. Five points
        // give ten corners, 180 / 5 = 36 degrees apart.
        for (int i = 0; i < points * 2; ++i) {
            const float a =
                glm::radians(turnDegrees) + Pi() * static_cast<float>(i) / static_cast<float>(points);
            pts.push_back(c + ((i % 2 == 0) ? outer : inner) * vec2(std::cos(a), std::sin(a)));
        }
        return Polygon(std::move(pts));
    }
    // The angle from one spike to the next: about 25.7 degrees for 14 points.
    const float period = 2.0f * Pi() / static_cast<float>(points);
    const float turn = glm::radians(turnDegrees);
    return {[=](vec2 p) {
                const vec2 q = p - c;
                const float a = std::atan2(q.y, q.x) - turn;
                // Runs from 0 on a spike to 1 halfway between two, so the edge radius slides from
                // `outer` to `inner`. Rounding finds the nearest spike, and atan2's jump of a full
                // turn is a whole number of periods, so no seam shows.
                const float f = std::abs(a / period - std::round(a / period)) * 2.0f;
                // Negative inside the star. Distance along the radius is longer than the true
                // distance to a slanted edge, which the factor 0.8 partly makes up for.
                return (glm::length(q) - glm::mix(outer, inner, f)) * 0.8f;
            },
            c - vec2(outer), c + vec2(outer)};
}

// A tall wine bottle standing on `foot`, `h` high.
Shape WineBottle(vec2 foot, float h) {
    // Half the width, as RoundRect takes a centre and half sizes: a bottle 144 high is 57.6 wide.
    // Body, shoulder and neck overlap in height (0 to 0.6, 0.55 to 0.74 and 0.68 to 1 of `h`), so
    // the union has no gaps.
    const float w = h * 0.2f;
    Shape body = RoundRect(foot + vec2(0.0f, h * 0.3f), vec2(w, h * 0.3f), w * 0.35f);
    Shape shoulder = Polygon({foot + vec2(-w, h * 0.55f), foot + vec2(w, h * 0.55f),
                              foot + vec2(w * 0.36f, h * 0.74f), foot + vec2(-w * 0.36f, h * 0.74f)});
    Shape neck = RoundRect(foot + vec2(0.0f, h * 0.84f), vec2(w * 0.36f, h * 0.16f), w * 0.1f);
    return Union(Union(body, shoulder), neck);
}

// A short round water bottle standing on `foot`, `h` high (cap included).
Shape WaterBottle(vec2 foot, float h) {
    // The ellipse alone would touch the ground at one point; the base block widens the foot. Neck
    // and cap overlap their neighbours, and the cap ends exactly at `h`.
    Shape body = Ellipse(foot + vec2(0.0f, h * 0.36f), vec2(h * 0.36f, h * 0.36f));
    Shape base = RoundRect(foot + vec2(0.0f, h * 0.12f), vec2(h * 0.26f, h * 0.12f), h * 0.05f);
    Shape neck = RoundRect(foot + vec2(0.0f, h * 0.76f), vec2(h * 0.12f, h * 0.1f), h * 0.02f);
    Shape cap = RoundRect(foot + vec2(0.0f, h * 0.92f), vec2(h * 0.16f, h * 0.08f), h * 0.03f);
    return Union(Union(body, base), Union(neck, cap));
}

// A wine bottle lying on its side, neck to the right, filling a w × h rectangle.
void LyingBottle(Canvas& c, float w, float h, bool silhouette) {
    // The body's half height of 0.42 h leaves a margin for the outline: at h = 170 that is 13.6
    // pixels above and below, against an outline of 8.5.
    const float cy = h * 0.5f;
    const float r = h * 0.42f;
    Shape body = RoundRect({w * 0.36f, cy}, {w * 0.3f, r}, r * 0.4f);
    Shape shoulder = Polygon(
        {{w * 0.62f, cy - r}, {w * 0.62f, cy + r}, {w * 0.78f, cy + r * 0.36f}, {w * 0.78f, cy - r * 0.36f}});
    Shape neck = RoundRect({w * 0.86f, cy}, {w * 0.09f, r * 0.36f}, r * 0.08f);
    Shape bottle = Union(Union(body, shoulder), neck);
    // Returns before any detail is drawn, leaving a flat white shape that the image's colour can
    // tint.
    if (silhouette) {
        c.Draw(bottle, kWhite);
        return;
    }
    // Drawn before the fill, which then covers whatever part of the outline lies inside the
    // bottle.
    c.Draw(Outline(bottle, h * 0.05f), kWineDark);
    c.Draw(bottle, VerticalGradient(cy - r, Rgba(80, 8, 26), cy + r, Rgba(170, 30, 60)));
    c.Draw(RoundRect({w * 0.34f, cy}, {w * 0.15f, r * 0.92f}, 4.0f), kCream);
    c.Draw(RoundRect({w * 0.34f, cy}, {w * 0.15f, r * 0.2f}, 2.0f), kWine);
    // The cork runs from 0.92 w to 0.99 w and so covers the end of the neck, which stops at 0.95
    // w.
    c.Draw(RoundRect({w * 0.955f, cy}, {w * 0.035f, r * 0.3f}, 3.0f), Rgba(196, 150, 96));
    c.Draw(Line({w * 0.12f, cy + r * 0.62f}, {w * 0.6f, cy + r * 0.62f}, h * 0.06f),
           Rgba(255, 255, 255, 110));
}

// The action buttons are drawn at a third of full opacity over the bar, so each is a strong disc with a
// white rim: the wine button dark with a light bottle, the water button light with a dark bottle.
std::shared_ptr<Sprite> WineActionButton() {
    Canvas c(256, 256);
    const vec2 m(128.0f, 128.0f);
    // The white disc shows as a rim 20 pixels wide round the coloured one, since their radii are
    // 126 and 106.
    c.Draw(Circle(m, 126.0f), kWhite);
    c.Draw(Circle(m, 106.0f), VerticalGradient(20.0f, Rgba(40, 2, 12), 236.0f, Rgba(110, 12, 36)));
    // A bottle tipped towards a glass: drinking.
    Shape bottle = Rotated(WineBottle({96.0f, 40.0f}, 176.0f), {96.0f, 40.0f}, -18.0f);
    c.Draw(bottle, kCream);
    // The label turns about the bottle's foot by the bottle's own angle; with another pivot or
    // angle it would slide off the glass.
    c.Draw(Rotated(RoundRect({96.0f, 100.0f}, {24.0f, 24.0f}, 4.0f), {96.0f, 40.0f}, -18.0f), kWine);
    // The rectangle cuts the circle off below y = 104, where the stem takes over.
    Shape bowl =
        Intersect(Circle({180.0f, 124.0f}, 32.0f), RoundRect({180.0f, 130.0f}, {34.0f, 26.0f}, 0.0f));
    c.Draw(Union(Union(bowl, Line({180.0f, 100.0f}, {180.0f, 62.0f}, 11.0f)),
                 Line({156.0f, 60.0f}, {204.0f, 60.0f}, 11.0f)),
           kCream);
    // A smaller circle cut at y = 128 gives the wine a level surface and leaves a cream edge of
    // glass round it.
    c.Draw(Intersect(Circle({180.0f, 124.0f}, 24.0f), RoundRect({180.0f, 114.0f}, {26.0f, 14.0f}, 0.0f)),
           kWine);
    return c.ToSprite("wineActionButton");
}

std::shared_ptr<Sprite> WaterActionButton() {
    Canvas c(256, 256);
    const vec2 m(128.0f, 128.0f);
    c.Draw(Circle(m, 126.0f), kWhite);
    // The star in the next step has nine spikes, so it takes Star's rosette branch. It is drawn
    // ahead of the bottle to show as a burst behind it.
    c.Draw(Circle(m, 106.0f), VerticalGradient(20.0f, Rgba(150, 212, 250), 236.0f, Rgba(225, 245, 255)));
    // A round bottle bursting: smashing.
    c.Draw(Star({128.0f, 124.0f}, 60.0f, 100.0f, 9, 10.0f), kWhite);
    c.Draw(WaterBottle({128.0f, 44.0f}, 168.0f), kWaterDeep);
    const vec4 crack = Rgba(196, 236, 255);
    // The first three cracks meet at (120, 110), and the fourth carries on from the end of the
    // third, so moving one means moving its neighbours.
    c.Draw(Line({90.0f, 136.0f}, {120.0f, 110.0f}, 8.0f), crack);
    c.Draw(Line({120.0f, 110.0f}, {114.0f, 80.0f}, 8.0f), crack);
    c.Draw(Line({120.0f, 110.0f}, {154.0f, 100.0f}, 8.0f), crack);
    c.Draw(Line({154.0f, 100.0f}, {166.0f, 128.0f}, 7.0f), crack);
    return c.ToSprite("waterActionButton");
}

std::shared_ptr<Sprite> PauseButton() {
    Canvas c(128, 128);
    // The face drawn over this plate is smaller and sits 3 pixels higher, leaving 9 pixels of dark
    // wood below it and 3 above, which reads as thickness.
    c.Draw(RoundRect({64.0f, 64.0f}, {62.0f, 62.0f}, 22.0f), kWoodDark);
    c.Draw(RoundRect({64.0f, 67.0f}, {56.0f, 56.0f}, 18.0f),
           VerticalGradient(8.0f, kWood, 120.0f, Rgba(156, 96, 50)));
    // Applied before the bars, so that they stay smooth on the grained wood.
    c.Grain(0.12f, 3, 6.0f, 1.5f);
    c.Draw(RoundRect({48.0f, 66.0f}, {10.0f, 32.0f}, 4.0f), kCream);
    c.Draw(RoundRect({80.0f, 66.0f}, {10.0f, 32.0f}, 4.0f), kCream);
    return c.ToSprite("pauseButton");
}

// Paints both states on the same track, so swapping the sprites moves nothing but the knob and the
// symbol.
std::shared_ptr<Sprite> Switch(bool on) {
    Canvas c(192, 96);
    // A corner radius equal to the half height of 44 turns both ends into half circles.
    Shape track = RoundRect({96.0f, 48.0f}, {92.0f, 44.0f}, 44.0f);
    c.Draw(track, on ? Rgba(40, 130, 70) : Rgba(96, 96, 100));
    c.Draw(Outline(track, 4.0f), kWhite);
    // The knob's side and a symbol say the state without relying on colour.
    const vec2 knob = on ? vec2(144.0f, 48.0f) : vec2(48.0f, 48.0f);
    // The knob's shadow, 3 pixels lower and drawn first so that the knob covers most of it.
    c.Draw(Circle(knob + vec2(0.0f, -3.0f), 36.0f), Rgba(0, 0, 0, 70));
    c.Draw(Circle(knob, 36.0f), kWhite);
    if (on) {
        // The symbol stands on the half the knob has left free: the knob is at x = 144 when on,
        // the bar at x = 52.
        c.Draw(Line({52.0f, 32.0f}, {52.0f, 64.0f}, 9.0f), kWhite);
    } else {
        c.Draw(Outline(Circle({140.0f, 48.0f}, 15.0f), 8.0f), Rgba(220, 220, 224));
    }
    return c.ToSprite(on ? "switchOn" : "switchOff");
}

// Painted in greys and white, because the button's image supplies the colour.
std::shared_ptr<Sprite> TintableButton() {
    Canvas c(192, 96);
    c.Draw(RoundRect({96.0f, 46.0f}, {94.0f, 44.0f}, 22.0f), Rgba(150, 150, 150));
    c.Draw(RoundRect({96.0f, 50.0f}, {90.0f, 40.0f}, 19.0f),
           VerticalGradient(10.0f, Rgba(215, 215, 215), 90.0f, kWhite));
    c.Grain(0.03f, 7, 30.0f, 4.0f);
    c.Draw(RoundRect({96.0f, 80.0f}, {78.0f, 3.0f}, 3.0f), Rgba(255, 255, 255, 120));
    // The rounded corners end 24 pixels from the edges, inside the 32 pixel border, so slicing
    // stretches straight stretches of edge and not the curves.
    return c.ToSprite("button", SpriteBorder{32, 32, 32, 32});
}

// One frame for several panels that differ in name and colours. The name has to be the one
// SpritePainters() lists for the call.
std::shared_ptr<Sprite> FramedPanel(const char* name, vec4 frame, vec4 frameLight) {
    Canvas c(256, 256);
    c.Draw(RoundRect({128.0f, 128.0f}, {126.0f, 126.0f}, 30.0f), frame);
    c.Draw(RoundRect({128.0f, 130.0f}, {118.0f, 118.0f}, 26.0f),
           VerticalGradient(0.0f, frame, 256.0f, frameLight));
    // Grains the wood or leather before the parchment goes on, which keeps the page area plain.
    c.Grain(0.1f, 11, 8.0f, 1.5f);
    // Shows as a thin dark line round the parchment, which is 2 pixels smaller on each side and
    // sits 1 pixel higher.
    c.Draw(RoundRect({128.0f, 128.0f}, {100.0f, 100.0f}, 14.0f), Rgba(0, 0, 0, 90));
    c.Draw(RoundRect({128.0f, 129.0f}, {98.0f, 98.0f}, 12.0f), kParchment);
    for (const vec2 corner :
         {vec2(18.0f, 18.0f), vec2(238.0f, 18.0f), vec2(18.0f, 238.0f), vec2(238.0f, 238.0f)}) {
        c.Draw(Circle(corner, 7.0f), kGold);
    }
    // The studs reach at most 25 pixels in from the edges, so the 64 pixel border keeps them round
    // when the panel is stretched.
    return c.ToSprite(name, SpriteBorder{64, 64, 64, 64});
}

std::shared_ptr<Sprite> Paper() {
    Canvas c(400, 520);
    Shape sheet = RoundRect({200.0f, 260.0f}, {196.0f, 256.0f}, 10.0f);
    c.Draw(sheet, Rgba(214, 186, 140));
    // Larger corner radius than the sheet's, so the darker edge colour shows widest at the
    // corners.
    c.Draw(RoundRect({200.0f, 260.0f}, {186.0f, 246.0f}, 24.0f), kParchment);
    c.Draw(Outline(RoundRect({200.0f, 260.0f}, {176.0f, 236.0f}, 6.0f), 3.0f), Rgba(150, 110, 70, 150));
    c.Grain(0.035f, 5, 24.0f, 40.0f);
    // Weathered corners, kept on the sheet: outside it the sprite stays clear.
    for (const vec2 corner :
         {vec2(0.0f, 0.0f), vec2(400.0f, 0.0f), vec2(0.0f, 520.0f), vec2(400.0f, 520.0f)}) {
        // Quarter discs of radius 40 centred on the canvas corners, translucent so that the
        // paper's colours come through.
        c.Draw(Intersect(Circle(corner, 40.0f), sheet), Rgba(190, 150, 100, 70));
    }
    return c.ToSprite("paper");
}

std::shared_ptr<Sprite> Shine() {
    Canvas c(512, 512);
    const vec2 m(256.0f, 256.0f);
    // Makes a white whose opacity falls in a straight line from `strength` at the middle to 0 at
    // radius 256, so the light dies out before the canvas ends. With 0.9, a point 128 pixels out
    // gets 0.45.
    auto fade = [m](float strength) {
        return [m, strength](vec2 p) {
            const float d = glm::length(p - m) / 256.0f;
            return vec4(1.0f, 1.0f, 1.0f, strength * std::clamp(1.0f - d, 0.0f, 1.0f));
        };
    };
    // Fourteen rays, each a wedge of 0.16 radians.
    const Shape rays{[m](vec2 p) {
                         const vec2 q = p - m;
                         const float period = 2.0f * Pi() / 14.0f;
                         // The shift by half a ray's width makes the first ray span the angles 0
                         // to 0.16.
                         const float a = std::atan2(q.y, q.x) - 0.08f;
                         // The angle to the nearest ray's middle. As in Star, a full turn is a
                         // whole number of periods, so the rays meet without a seam.
                         const float off = std::abs(a - period * std::round(a / period));
                         // Multiplying by the radius turns the angle into roughly pixels, so edges
                         // are equally sharp near and far. At radius 100, a point 0.1 radians off
                         // the middle lies 2 pixels outside.
                         return (off - 0.08f) * glm::length(q);
                     },
                     vec2(0.0f), vec2(512.0f)};
    c.Draw(rays, fade(0.9f));
    // A soft glow over the point where the rays meet. At its rim the opacity is still about 0.32,
    // so the disc keeps a visible edge.
    c.Draw(Circle(m, 120.0f), fade(0.6f));
    return c.ToSprite("shine");
}

// Both versions share one canvas size and one shape, so the bottle fits its silhouette when the
// two are shown at the same size.
std::shared_ptr<Sprite> RankBottle(bool background) {
    Canvas c(420, 170);
    LyingBottle(c, 420.0f, 170.0f, background);
    return c.ToSprite(background ? "rankBottleBG" : "rankBottle");
}

// A captain's cap centred at `m`, `w` wide.
void Cap(Canvas& c, vec2 m, float w) {
    // Painted back to front: crown, band, peak, then the gold star on the band. All measures are
    // shares of `w`, so the cap serves the large medal and the small one alike.
    c.Draw(Ellipse(m + vec2(0.0f, w * 0.2f), vec2(w * 0.5f, w * 0.2f)), kWhite);
    c.Draw(RoundRect(m + vec2(0.0f, w * 0.04f), vec2(w * 0.36f, w * 0.1f), w * 0.03f), Rgba(28, 40, 80));
    c.Draw(Ellipse(m + vec2(w * 0.02f, -w * 0.08f), vec2(w * 0.34f, w * 0.08f)), Rgba(20, 20, 26));
    c.Draw(Star(m + vec2(0.0f, w * 0.06f), w * 0.04f, w * 0.1f, 5), kGold);
}

std::shared_ptr<Sprite> VolmScore() {
    Canvas c(512, 512);
    // The medal sits above the canvas centre to make room for the ribbons. Its spikes end at 290 +
    // 212 = 502, just inside the 512 pixels.
    const vec2 m(256.0f, 290.0f);
    // The two ribbons mirror each other about x = 256. They come first so that the medal hides
    // their upper ends.
    c.Draw(Polygon({{200.0f, 200.0f}, {150.0f, 20.0f}, {200.0f, 50.0f}, {236.0f, 10.0f}, {256.0f, 190.0f}}),
           Rgba(28, 60, 140));
    c.Draw(Polygon({{312.0f, 200.0f}, {362.0f, 20.0f}, {312.0f, 50.0f}, {276.0f, 10.0f}, {256.0f, 190.0f}}),
           Rgba(200, 30, 50));
    // The disc that follows has radius 172, slightly more than the star's inner 170, so it closes
    // the notches and leaves the spikes showing.
    c.Draw(Star(m, 170.0f, 212.0f, 16, 0.0f), kGoldDark);
    c.Draw(Circle(m, 172.0f), VerticalGradient(m.y - 172.0f, kGoldDark, m.y + 172.0f, Rgba(255, 224, 120)));
    c.Draw(Outline(Circle(m, 146.0f), 8.0f), kGoldDark);
    Cap(c, m + vec2(0.0f, -10.0f), 230.0f);
    return c.ToSprite("volmScore");
}

std::shared_ptr<Sprite> VolmFailed() {
    Canvas c(512, 512);
    // A broken wine bottle: the foot still standing with a jagged top, the neck fallen beside it.
    const vec4 glass = Rgba(110, 20, 40);
    c.Draw(Ellipse({256.0f, 70.0f}, {200.0f, 26.0f}), Rgba(120, 20, 40, 120));
    // The corners go round the outline in order; those from (290, 230) to (150, 240) form the
    // jagged break.
    Shape foot = Polygon({{150.0f, 70.0f},
                          {290.0f, 70.0f},
                          {290.0f, 230.0f},
                          {268.0f, 262.0f},
                          {250.0f, 226.0f},
                          {226.0f, 276.0f},
                          {204.0f, 232.0f},
                          {180.0f, 270.0f},
                          {150.0f, 240.0f}});
    c.Draw(Outline(foot, 10.0f), kWineDark);
    c.Draw(foot, glass);
    c.Draw(RoundRect({220.0f, 140.0f}, {58.0f, 40.0f}, 4.0f), kCream);
    // The left side, with its corner pushed in to (344, 112), is the broken end. The slight turn
    // keeps the piece from lying exactly level.
    Shape neck = Rotated(Polygon({{320.0f, 80.0f},
                                  {420.0f, 80.0f},
                                  {460.0f, 96.0f},
                                  {500.0f, 96.0f},
                                  {500.0f, 124.0f},
                                  {460.0f, 124.0f},
                                  {420.0f, 140.0f},
                                  {332.0f, 140.0f},
                                  {344.0f, 112.0f}}),
                         {400.0f, 110.0f}, 8.0f);
    c.Draw(Outline(neck, 10.0f), kWineDark);
    c.Draw(neck, glass);
    // Each shard is the same small triangle, placed by its lower left corner.
    for (const vec2 shard : {vec2(110.0f, 92.0f), vec2(330.0f, 60.0f), vec2(90.0f, 60.0f)}) {
        c.Draw(Polygon({shard, shard + vec2(26.0f, 6.0f), shard + vec2(8.0f, 22.0f)}), glass);
    }
    // Dizzy stars above it.
    for (const vec2 s : {vec2(140.0f, 380.0f), vec2(256.0f, 430.0f), vec2(372.0f, 380.0f)}) {
        c.Draw(Star(s, 18.0f, 44.0f, 5), Rgba(255, 214, 80));
    }
    // The ring passes among the stars, as if they were circling, and comes last so that it crosses
    // over them.
    c.Draw(Outline(Ellipse({256.0f, 392.0f}, {150.0f, 46.0f}), 6.0f), Rgba(255, 255, 255, 150));
    return c.ToSprite("volmFailed");
}

std::shared_ptr<Sprite> BookPage() {
    Canvas c(384, 512);
    c.Draw(RoundRect({192.0f, 256.0f}, {190.0f, 254.0f}, 6.0f), kParchment);
    c.Grain(0.03f, 17, 24.0f, 40.0f);
    // Twelve ruled lines, from y = 60 to y = 456 in steps of 36.
    for (float y = 60.0f; y < 460.0f; y += 36.0f) {
        c.Draw(Line({36.0f, y}, {348.0f, y}, 2.0f), Rgba(150, 170, 200, 80));
    }
    c.Draw(Line({52.0f, 20.0f}, {52.0f, 492.0f}, 2.0f), Rgba(200, 80, 80, 90));
    return c.ToSprite("bookPage");
}

// Three empty places for the rank's bottles, 100 pixels apart like the bottles of positions 1 to 3 that
// stand in them: as on the result paper, a rank fills one, two or three of the three.
std::shared_ptr<Sprite> PageBottlePlaces() {
    // The width is 48 + 100 + 100 + 48, where 48 is the middle of PageBottle's canvas. Height,
    // foot and bottle size match PageBottle too, so a change to either needs the same change in
    // the other.
    Canvas c(296, 160);
    for (const float x : {48.0f, 148.0f, 248.0f}) {
        const Shape bottle = WineBottle({x, 8.0f}, 144.0f);
        // A shade darker than the page, as if pencilled on it.
        c.Draw(bottle, Rgba(222, 204, 168));
        // Here the outline goes over the fill, so its full width shows, unlike on the filled
        // bottles.
        c.Draw(Outline(bottle, 4.0f), Rgba(150, 124, 92));
    }
    return c.ToSprite("bookPageDecoration0");
}

// `position` goes into the name alone: the pictures for 1, 2 and 3 are identical, and where each
// one stands is settled by whoever places them.
std::shared_ptr<Sprite> PageBottle(int position) {
    Canvas c(96, 160);
    Shape bottle = WineBottle({48.0f, 8.0f}, 144.0f);
    c.Draw(Outline(bottle, 6.0f), kWineDark);
    c.Draw(bottle, VerticalGradient(8.0f, Rgba(90, 10, 30), 152.0f, Rgba(170, 30, 60)));
    c.Draw(RoundRect({48.0f, 50.0f}, {24.0f, 20.0f}, 3.0f), kCream);
    // The cork overlaps the top of the neck, which ends at y = 152.
    c.Draw(RoundRect({48.0f, 140.0f}, {8.0f, 10.0f}, 2.0f), Rgba(196, 150, 96));
    return c.ToSprite("bookPageDecoration" + std::to_string(position));
}

std::shared_ptr<Sprite> PageMedal() {
    Canvas c(160, 160);
    // The disc's radius equals the star's inner radius, so the spikes start right at its edge.
    // They reach 78 of the 80 pixels available.
    c.Draw(Star({80.0f, 80.0f}, 62.0f, 78.0f, 14, 0.0f), kGoldDark);
    c.Draw(Circle({80.0f, 80.0f}, 62.0f), VerticalGradient(18.0f, kGoldDark, 142.0f, Rgba(255, 224, 120)));
    Cap(c, {80.0f, 76.0f}, 90.0f);
    return c.ToSprite("bookPageDecoration4");
}

std::shared_ptr<Sprite> PagePadlock() {
    Canvas c(128, 160);
    // A corner radius equal to the half width rounds the shackle into an arch. Its lower part,
    // from y = 64 to 100, disappears behind the body drawn next.
    c.Draw(Outline(RoundRect({64.0f, 104.0f}, {30.0f, 40.0f}, 30.0f), 14.0f), Rgba(120, 120, 128));
    c.Draw(RoundRect({64.0f, 56.0f}, {50.0f, 44.0f}, 10.0f), kGoldDark);
    c.Draw(RoundRect({64.0f, 58.0f}, {44.0f, 38.0f}, 8.0f), kGold);
    // Circle and slot are joined into one keyhole.
    c.Draw(Union(Circle({64.0f, 66.0f}, 10.0f), Line({64.0f, 62.0f}, {64.0f, 38.0f}, 8.0f)), kInk);
    return c.ToSprite("bookPageDecoration5");
}

std::shared_ptr<Sprite> PageStamp() {
    Canvas c(160, 160);
    // Slightly translucent, so the page shows through the ink.
    const vec4 ink = Rgba(160, 40, 40, 210);
    const vec2 m(80.0f, 80.0f);
    c.Draw(Outline(Circle(m, 68.0f), 8.0f), ink);
    c.Draw(Outline(Circle(m, 54.0f), 3.0f), ink);
    // The two strokes are joined before drawing. Drawn one by one, the translucent ink would be
    // laid down twice where they meet and leave a dark spot.
    c.Draw(Rotated(Union(Line({50.0f, 82.0f}, {72.0f, 58.0f}, 14.0f),
                         Line({72.0f, 58.0f}, {114.0f, 106.0f}, 14.0f)),
                   m, 8.0f),
           ink);
    // Comes last here, so that it breaks up the ink itself and gives a worn print.
    c.Grain(0.25f, 19, 2.0f, 2.0f);
    return c.ToSprite("bookPageDecoration6");
}

std::shared_ptr<Sprite> PageNew() {
    Canvas c(160, 160);
    // Two rosettes with the same spikes, the inner one smaller, leave an orange border. The white
    // star on top has four points and so is an exact polygon.
    c.Draw(Star({80.0f, 80.0f}, 50.0f, 76.0f, 12, 0.0f), Rgba(230, 120, 30));
    c.Draw(Star({80.0f, 80.0f}, 44.0f, 66.0f, 12, 0.0f), Rgba(255, 200, 60));
    c.Draw(Star({80.0f, 80.0f}, 14.0f, 34.0f, 4, 90.0f), kWhite);
    return c.ToSprite("bookPageDecoration7");
}

// A sailing ship's silhouette seen from the side, its keel's middle at `m`.
void Ship(Canvas& c, vec2 m, float s, vec4 color) {
    // Each point is an offset times `s` from `m`, so the ship grows about its keel. The parts
    // overlap and are drawn one by one, so `color` should be opaque or the overlaps would show.
    c.Draw(Polygon({m + s * vec2(-60.0f, 10.0f), m + s * vec2(64.0f, 10.0f), m + s * vec2(44.0f, -12.0f),
                    m + s * vec2(-46.0f, -12.0f)}),
           color);
    c.Draw(Line(m + s * vec2(-10.0f, 8.0f), m + s * vec2(-10.0f, 96.0f), 3.0f * s), color);
    c.Draw(Line(m + s * vec2(26.0f, 8.0f), m + s * vec2(26.0f, 80.0f), 3.0f * s), color);
    c.Draw(Polygon({m + s * vec2(-40.0f, 24.0f), m + s * vec2(-12.0f, 24.0f), m + s * vec2(-12.0f, 90.0f),
                    m + s * vec2(-36.0f, 86.0f)}),
           color);
    c.Draw(Polygon({m + s * vec2(-8.0f, 24.0f), m + s * vec2(22.0f, 24.0f), m + s * vec2(22.0f, 74.0f),
                    m + s * vec2(-4.0f, 88.0f)}),
           color);
    c.Draw(Polygon({m + s * vec2(30.0f, 24.0f), m + s * vec2(56.0f, 24.0f), m + s * vec2(30.0f, 74.0f)}),
           color);
}

std::shared_ptr<Sprite> EndBackground() {
    Canvas c(640, 360);
    // Sky and sea meet at this height: the sky fills 130 to 360 and the sea 0 to 130. Their
    // rectangles are written as plain numbers and have to follow if it changes.
    const float horizon = 130.0f;
    c.Draw(RoundRect({320.0f, 245.0f}, {320.0f, 115.0f}, 0.0f),
           VerticalGradient(horizon, Rgba(255, 170, 90), 360.0f, Rgba(70, 60, 140)));
    // Drawn between sky and sea, so the water hides the part of the sun below the horizon, and it
    // appears to be setting.
    c.Draw(Circle({420.0f, horizon + 10.0f}, 54.0f), Rgba(255, 224, 150));
    c.Draw(RoundRect({320.0f, 65.0f}, {320.0f, 65.0f}, 0.0f),
           VerticalGradient(0.0f, Rgba(16, 40, 80), horizon, Rgba(60, 90, 140)));
    // The sun's reflection, narrowing and fading towards the viewer: from y = 122, half width 60
    // and alpha 150 down to y = 26, half width 20 and alpha 38. With more than eleven lines the
    // alpha would go below zero.
    for (int i = 0; i < 9; ++i) {
        const float y = horizon - 8.0f - 12.0f * static_cast<float>(i);
        const float half = 60.0f - 5.0f * static_cast<float>(i);
        c.Draw(Line({420.0f - half, y}, {420.0f + half, y}, 3.0f), Rgba(255, 210, 140, 150 - 14 * i));
    }
    // The hull's bottom comes to y = 122, a little below the horizon, so the ship sits in the
    // water.
    Ship(c, {180.0f, horizon + 4.0f}, 1.0f, Rgba(40, 24, 40));
    return c.ToSprite("endBackground");
}

std::shared_ptr<Sprite> EndTrophy() {
    Canvas c(384, 384);
    const vec4 shade = kGoldDark;
    Shape cup = Polygon({{96.0f, 340.0f},
                         {288.0f, 340.0f},
                         {270.0f, 230.0f},
                         {230.0f, 180.0f},
                         {154.0f, 180.0f},
                         {114.0f, 230.0f}});
    // The handles are full rings drawn before the cup, which covers their inner parts.
    c.Draw(Outline(Ellipse({96.0f, 280.0f}, {42.0f, 44.0f}), 16.0f), shade);
    c.Draw(Outline(Ellipse({288.0f, 280.0f}, {42.0f, 44.0f}), 16.0f), shade);
    c.Draw(cup, VerticalGradient(180.0f, shade, 340.0f, Rgba(255, 226, 120)));
    // The stem spans y = 116 to 184 and so reaches into both the cup above and the foot below,
    // leaving no gap.
    c.Draw(RoundRect({192.0f, 150.0f}, {18.0f, 34.0f}, 6.0f), shade);
    c.Draw(RoundRect({192.0f, 100.0f}, {70.0f, 20.0f}, 8.0f), kGold);
    c.Draw(RoundRect({192.0f, 60.0f}, {96.0f, 26.0f}, 8.0f), Rgba(90, 50, 24));
    c.Draw(Star({192.0f, 268.0f}, 18.0f, 44.0f, 5), kWhite);
    return c.ToSprite("endTrophy");
}

} // namespace

// The names are looked up in the manifest and must equal the ones the painters pass to ToSprite:
// band painting drops a sprite whose name differs, and Get() searches by the sprite's own name.
// Sprites load in this order. A painter may be called many times for one sprite, so it has to draw
// the same picture on each call.
std::vector<SpritePainter> SpritePainters() {
    return {
        {"wineActionButton", WineActionButton},
        {"waterActionButton", WaterActionButton},
        {"pauseButton", PauseButton},
        {"switchOn", [] { return Switch(true); }},
        {"switchOff", [] { return Switch(false); }},
        {"button", TintableButton},
        {"panel", [] { return FramedPanel("panel", kWoodDark, Rgba(150, 90, 44)); }},
        {"paper", Paper},
        {"shine", Shine},
        {"rankBottle", [] { return RankBottle(false); }},
        {"rankBottleBG", [] { return RankBottle(true); }},
        {"volmScore", VolmScore},
        {"volmFailed", VolmFailed},
        // The logbook's leather binding, seen round its open pages.
        {"bookCover", [] { return FramedPanel("bookCover", Rgba(64, 20, 16), Rgba(118, 40, 28)); }},
        {"bookPage", BookPage},
        {"bookPageDecoration0", PageBottlePlaces},
        {"bookPageDecoration1", [] { return PageBottle(1); }},
        {"bookPageDecoration2", [] { return PageBottle(2); }},
        {"bookPageDecoration3", [] { return PageBottle(3); }},
        {"bookPageDecoration4", PageMedal},
        {"bookPageDecoration5", PagePadlock},
        {"bookPageDecoration6", PageStamp},
        {"bookPageDecoration7", PageNew},
        {"privacyPanel", [] { return FramedPanel("privacyPanel", Rgba(24, 40, 80), Rgba(60, 90, 150)); }},
        {"howToPanel", [] { return FramedPanel("howToPanel", kWoodDark, Rgba(150, 90, 44)); }},
        {"endBackground", EndBackground},
        {"endTrophy", EndTrophy},
    };
}

} // namespace bl::content::art
