/*
 * Draws white icons from distance functions, which give a point's distance in pixels to a shape's
 * edge. The basic shapes are joined with min, cut with max, and turned into pixels by ShapeSprite.
 * The switch icons go through Icon, which keeps each finished sprite for the rest of the run, and
 * the tick keeps its own. DrawNextIcon fills these stores one sprite at a time, so that later
 * requests only look them up.
 */
#include "content/ShapeSprites.h"

#include "engine/ui/Sprite.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <vector>

namespace bl::content {
namespace {

constexpr int kIconSize = 128;

// The icon with a slash across it, kept clear of the icon by a gap so that both read.
Distance CrossedOut(Distance icon) {
    // The stroke is 10 wide, so it covers distances down to -5 at its middle. At 3 pixels from its
    // edge the cut gives -(3 - 7) = 4, which is outside, so the icon is blank there; it shows
    // again from 7 pixels on.
    return [icon = std::move(icon)](glm::vec2 p) {
        const float slash = SegmentDistance(p, {22.0f, 106.0f}, {106.0f, 22.0f}, 10.0f);
        return std::min(std::max(icon(p), -(slash - 7.0f)), slash);
    };
}

// Drawn once per run: every load of the game scene asks for them again, and drawing them cost more than
// building the rest of the scene.
std::shared_ptr<const Sprite> Icon(const std::string& name, bool on, const Distance& shape) {
    // The key is all that tells icons apart: a second shape under a name already used would get
    // the first one's picture.
    static std::map<std::string, std::shared_ptr<const Sprite>> drawn;
    const std::string key = name + (on ? "On" : "Off");
    // A new key yields an empty pointer, which is what marks the icon as not drawn; the reference
    // then stores the result in the map.
    std::shared_ptr<const Sprite>& sprite = drawn[key];
    if (sprite == nullptr) {
        sprite = ShapeSprite(key, kIconSize, kIconSize, on ? shape : CrossedOut(shape));
    }
    return sprite;
}

// A ring of the given radius and stroke width, kept to the right of x = centre.x + offset.
float RightArc(glm::vec2 p, glm::vec2 centre, float radius, float width, float offset) {
    // The ring's distance is cut by a vertical line. For the inner wave, radius 20 and width 7
    // give a band from 16.5 to 23.5 pixels, kept where x is at least 64 + 8 = 72.
    const float ring = std::abs(glm::length(p - centre) - radius) - width * 0.5f;
    return std::max(ring, centre.x + offset - p.x);
}

} // namespace

std::shared_ptr<const Sprite> ShapeSprite(const std::string& name, int width, int height, const Distance& distance) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Sampled at the pixel's centre. The shapes count y upwards from row 0, as the tick's
            // low corner at y = 36 shows.
            const float d = distance({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
            // The edge fades over one pixel: a distance of -0.5 or less is opaque, 0.5 or more is
            // clear, and 0 gives 0.5, stored as 128.
            const float alpha = std::clamp(0.5f - d, 0.0f, 1.0f);
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            // Colour stays white even where alpha is 0, so filtering does not draw a dark rim
            // around the shape.
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
            rgba[i + 3] = static_cast<uint8_t>(std::lround(alpha * 255.0f));
        }
    }
    return Sprite::Create(name, width, height, std::move(rgba));
}

float CircleDistance(glm::vec2 p, glm::vec2 centre, float radius) { return glm::length(p - centre) - radius; }

float RoundBoxDistance(glm::vec2 p, glm::vec2 centre, glm::vec2 half, float radius) {
    // The half size includes the rounding, so the radius must not exceed its smaller side. For
    // half {20, 38} and radius 7, a point 20 to the right of the centre gives q = {7, -31} and a
    // distance of 7 + 0 - 7 = 0, right on the edge.
    const glm::vec2 q = glm::abs(p - centre) - half + glm::vec2(radius);
    return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

float SegmentDistance(glm::vec2 p, glm::vec2 a, glm::vec2 b, float width) {
    const glm::vec2 ab = b - a;
    // The nearest point's place along the segment, held between its ends, which makes the ends
    // round. The points a and b must differ, as their squared distance is the divisor.
    const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t)) - width * 0.5f;
}

float SmoothUnion(float a, float b, float k) {
    // Where a and b differ by k or more, h is 0 or 1 and the result is the plain minimum. Where
    // they are equal it is k / 4 lower: a = b = 2 with k = 4 gives 1. k must be above 0.
    const float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.0f, 1.0f);
    return b + (a - b) * h - k * h * (1.0f - h);
}

std::shared_ptr<const Sprite> MusicIcon(bool on) {
    // Two quavers joined by a beam.
    return Icon("musicIcon", on, [](glm::vec2 p) {
        // Stretching y by 1.35 before measuring turns the circle into a note head 15 pixels to
        // each side and about 11 up and down. Dividing by 1.35 brings the distance back to pixels
        // vertically, so the edge does not get too hard.
        const glm::vec2 squash{1.0f, 1.35f};
        const float headA = CircleDistance((p - glm::vec2(38.0f, 34.0f)) * squash, {0.0f, 0.0f}, 15.0f) / squash.y;
        const float headB = CircleDistance((p - glm::vec2(86.0f, 44.0f)) * squash, {0.0f, 0.0f}, 15.0f) / squash.y;
        const float stemA = SegmentDistance(p, {51.0f, 36.0f}, {51.0f, 100.0f}, 7.0f);
        const float stemB = SegmentDistance(p, {99.0f, 46.0f}, {99.0f, 110.0f}, 7.0f);
        const float beam = SegmentDistance(p, {51.0f, 100.0f}, {99.0f, 110.0f}, 14.0f);
        return std::min({headA, headB, stemA, stemB, beam});
    });
}

std::shared_ptr<const Sprite> SoundIcon(bool on) {
    // A loudspeaker with two waves.
    return Icon("soundIcon", on, [](glm::vec2 p) {
        const float box = RoundBoxDistance(p, {30.0f, 64.0f}, {12.0f, 16.0f}, 3.0f);
        // The cone: a trapezoid from the box to the mouth, as the largest of its sides' distances.
        const float left = 38.0f - p.x;
        const float right = p.x - 66.0f;
        // Runs from 0 at x = 38 to 1 at x = 66, so the cone's half height grows from 16 to 38. The
        // factor 0.8 below turns the vertical gap to the slanted side into roughly the distance
        // across it.
        const float slope = (p.x - 38.0f) / 28.0f;
        const float half = 16.0f + slope * 22.0f;
        const float cone = std::max({left, right, (std::abs(p.y - 64.0f) - half) * 0.8f});
        const float near = RightArc(p, {64.0f, 64.0f}, 20.0f, 7.0f, 8.0f);
        const float far = RightArc(p, {64.0f, 64.0f}, 36.0f, 7.0f, 10.0f);
        return std::min({box, cone, near, far});
    });
}

std::shared_ptr<const Sprite> VibrationIcon(bool on) {
    // A phone between two pairs of shake marks.
    return Icon("vibrationIcon", on, [](glm::vec2 p) {
        const float body = RoundBoxDistance(p, {64.0f, 64.0f}, {20.0f, 38.0f}, 7.0f);
        const float screen = RoundBoxDistance(p, {64.0f, 66.0f}, {13.0f, 26.0f}, 2.0f);
        // Cuts the screen out of the body, leaving a frame.
        const float phone = std::max(body, -screen);
        float marks = 1e9f;
        for (const float x : {30.0f, 18.0f, 98.0f, 110.0f}) {
            // The outer marks are shorter, 24 pixels between end points against 40 for the inner
            // ones. The exact comparison works because x is one of the same literals.
            const float len = (x == 18.0f || x == 110.0f) ? 12.0f : 20.0f;
            marks = std::min(marks, SegmentDistance(p, {x, 64.0f - len}, {x, 64.0f + len}, 6.0f));
        }
        return std::min(phone, marks);
    });
}

// The switch is passed on inverted, so the sprite stored as "motionIconOff" is the one for the
// switch being on.
std::shared_ptr<const Sprite> ReducedMotionIcon(bool on) {
    // A ball rushing to the right with three speed lines; crossed out while motion is reduced.
    return Icon("motionIcon", !on, [](glm::vec2 p) {
        const float ball = CircleDistance(p, {88.0f, 64.0f}, 22.0f);
        const float top = SegmentDistance(p, {30.0f, 82.0f}, {58.0f, 82.0f}, 7.0f);
        const float middle = SegmentDistance(p, {16.0f, 64.0f}, {54.0f, 64.0f}, 7.0f);
        const float bottom = SegmentDistance(p, {30.0f, 46.0f}, {58.0f, 46.0f}, 7.0f);
        return std::min({ball, top, middle, bottom});
    });
}

std::shared_ptr<const Sprite> TickIcon() {
    static const std::shared_ptr<const Sprite> tick =
        ShapeSprite("tickIcon", kIconSize, kIconSize, [](glm::vec2 p) {
            return std::min(SegmentDistance(p, {24.0f, 66.0f}, {52.0f, 36.0f}, 16.0f),
                            SegmentDistance(p, {52.0f, 36.0f}, {106.0f, 98.0f}, 16.0f));
        });
    return tick;
}

bool DrawNextIcon() {
    static size_t next = 0;
    // Each entry is drawn on, then off: calls 0 and 1 draw the music icon's two looks, calls 2 and
    // 3 the sound icon's. A new switch icon has to be added here to be drawn ahead.
    static constexpr std::shared_ptr<const Sprite> (*kSwitchIcons[])(bool) = {MusicIcon, SoundIcon, VibrationIcon,
                                                                              ReducedMotionIcon};
    // Four switches with two looks each and the tick make 9, so the ninth call draws the tick and
    // is the first to return true.
    constexpr size_t kIcons = std::size(kSwitchIcons) * 2 + 1;
    if (next < kIcons) {
        if (next + 1 == kIcons) {
            TickIcon();
        } else {
            // The result is dropped on purpose; Icon has kept the sprite. One that was already
            // asked for elsewhere uses up its turn without being drawn again.
            kSwitchIcons[next / 2](next % 2 == 0);
        }
        ++next;
    }
    return next == kIcons;
}

} // namespace bl::content
