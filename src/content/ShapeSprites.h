#pragma once
// Procedural sprites for the canvas: white shapes with soft edges, drawn from signed distance functions
// (negative inside, in pixels), for images to tint. Used by the logbook and the menu's options.

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>

namespace bl {
class Sprite;
}

namespace bl::content {

using Distance = std::function<float(glm::vec2 pixel)>;

/// A width × height sprite, white, its alpha 1 inside the shape and 0 outside, over one pixel's edge.
std::shared_ptr<const Sprite> ShapeSprite(const std::string& name, int width, int height, const Distance& distance);

float CircleDistance(glm::vec2 p, glm::vec2 centre, float radius);
float RoundBoxDistance(glm::vec2 p, glm::vec2 centre, glm::vec2 half, float radius);
/// A stroke of `width` pixels from a to b with round ends.
float SegmentDistance(glm::vec2 p, glm::vec2 a, glm::vec2 b, float width);
/// A union that rounds the joint over `k` pixels.
float SmoothUnion(float a, float b, float k);

/// The options' switch icons, 128 × 128: element 0 is the "on" look, element 1 the same crossed out.
std::shared_ptr<const Sprite> MusicIcon(bool on);
std::shared_ptr<const Sprite> SoundIcon(bool on);
std::shared_ptr<const Sprite> VibrationIcon(bool on);
/// The reduced-motion switch's icon: element 0 (on, motion reduced) is the motion crossed out.
std::shared_ptr<const Sprite> ReducedMotionIcon(bool on);
/// A tick, 128 × 128, for checkboxes.
std::shared_ptr<const Sprite> TickIcon();

/// Draws the next of the icons above that is not drawn yet (each is drawn once per run, when first asked
/// for); true once all are. For the frames before the game scene is built, which would draw them all at
/// once otherwise.
bool DrawNextIcon();

} // namespace bl::content
