#pragma once
// One playing shake: a pure function of the time it has run, so any moment can be asked for. Its
// offsets are smooth noise scaled by strength, curve and fade; they are exactly zero once it has ended.
// GL-free.

#include "engine/render/ShakeDescription.h"

#include <cstdint>
#include <glm/glm.hpp>

namespace bl {

class CameraShakeInstance {
public:
    /// `seed` places the shake in the noise field, so that two shakes do not move in step, and picks
    /// the strength and roughness within their variation.
    CameraShakeInstance(const ShakeDescription& description, uint32_t seed);

    /// Advances the shake by `seconds` (of the time it runs on); negative steps are ignored.
    void Advance(float seconds);
    /// Begins a fade-out of `seconds` from now (0: ends at once); a shake already fading out sooner
    /// keeps its earlier end.
    void Stop(float seconds);

    /// 0..1: the fade-in, hold and fade-out at the current time.
    float Envelope() const;
    bool Finished() const;
    /// Seconds it has run.
    float Elapsed() const { return _elapsed; }

    /// World units along the camera's own axes.
    glm::vec3 PositionOffset() const;
    /// Degrees about the camera's own axes.
    glm::vec3 RotationOffset() const;

    const ShakeDescription& description() const { return _description; }

private:
    float Progress() const;
    float Amplitude() const;
    glm::vec3 Noise(float offset) const;

    ShakeDescription _description;
    float _strength = 0.0f;
    float _roughness = 0.0f;
    float _seedOffset = 0.0f;
    float _elapsed = 0.0f;
    // Noise time: the integral of roughness over the shake's course.
    float _noiseTime = 0.0f;
    // Time at which the shake ends; infinite for an endless shake that has not been stopped.
    float _end = 0.0f;
    float _fadeOutLength = 0.0f;
};

} // namespace bl
