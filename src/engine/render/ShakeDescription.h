#pragma once
// The description of one camera shake, played on a CameraShaker. Strength scales how far the view moves
// and turns; roughness is how fast it jitters (noise cycles per second). Each play picks strength and
// roughness once, within ± their variation (fractions), and follows their curves over the shake's course.
// The shake fades in, holds, and fades out over its duration; an endless shake holds until it is
// stopped. GL-free.

#include <glm/glm.hpp>
#include <vector>

namespace bl {

/// A curve over a shake's course: keys (t in 0..1, value), linear between keys, flat beyond them. With
/// no keys it is 1 everywhere.
struct ShakeCurve {
    std::vector<glm::vec2> keys;

    float Evaluate(float t) const;
};

struct ShakeDescription {
    float strength = 1.0f;
    float strengthVariation = 0.0f;
    ShakeCurve strengthCurve;
    float roughness = 10.0f;
    float roughnessVariation = 0.0f;
    ShakeCurve roughnessCurve;

    /// Seconds from the start to the end of the fade-out; ignored when endless.
    float durationSeconds = 0.5f;
    bool endless = false;
    float fadeInSeconds = 0.05f;
    float fadeOutSeconds = 0.3f;

    /// World units of movement along the camera's right, up and forward axes at strength 1.
    glm::vec3 positionInfluence{0.1f, 0.1f, 0.0f};
    /// Degrees of turn about the camera's x, y and z axes at strength 1.
    glm::vec3 rotationInfluence{1.0f, 1.0f, 1.0f};

    /// Runs on real time, so that it keeps shaking while the game is paused.
    bool unscaledTime = false;
};

} // namespace bl
