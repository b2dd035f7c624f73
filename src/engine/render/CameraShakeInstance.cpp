/*
 * Turns a description and a seed into camera offsets that depend on accumulated time alone. The
 * constructor fixes the strength, roughness, place in the noise and end time once. Advance then
 * moves two clocks: elapsed time drives curves and fades, while noise time picks the sample point.
 * The offset queries multiply noise, influence and amplitude and change no state, so they can be
 * asked repeatedly between steps.
 */
#include "engine/render/CameraShakeInstance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stb_perlin.h>

namespace bl {
namespace {

// A few well-mixed numbers from one seed (splitmix64), each in [0, 1).
struct SeedMixer {
    uint64_t state;
    float Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 24 bits fit a float exactly, so the quotient never rounds up to 1.
        return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
    }
};

// Maps unit 0..1 to a factor between 1 - variation and 1 + variation: value 2, variation 0.25 and
// unit 0.75 give 2 * 1.125 = 2.25.
float Varied(float value, float variation, float unit) { return value * (1.0f + variation * (2.0f * unit - 1.0f)); }

} // namespace

// Linear between keys, which must ascend in x, and held flat outside them. Keys (0, 1) and (2, 0)
// give 0.75 at t = 0.5; no keys give a neutral factor of 1.
float ShakeCurve::Evaluate(float t) const {
    if (keys.empty()) {
        return 1.0f;
    }
    if (t <= keys.front().x) {
        return keys.front().y;
    }
    for (size_t i = 1; i < keys.size(); ++i) {
        const glm::vec2 a = keys[i - 1];
        const glm::vec2 b = keys[i];
        if (t <= b.x) {
            const float span = b.x - a.x;
            return span > 0.0f ? a.y + (b.y - a.y) * (t - a.x) / span : b.y;
        }
    }
    return keys.back().y;
}

CameraShakeInstance::CameraShakeInstance(const ShakeDescription& description, uint32_t seed)
    : _description(description) {
    // The draw order is part of the result: swapping two draws changes every shake replayed from a
    // fixed seed.
    SeedMixer mixer{seed};
    _strength = Varied(description.strength, description.strengthVariation, mixer.Next());
    _roughness = Varied(description.roughness, description.roughnessVariation, mixer.Next());
    // Away from the lattice's integer points, where Perlin noise is always 0.
    _seedOffset = 0.37f + 200.0f * mixer.Next();
    _end = description.endless ? std::numeric_limits<float>::infinity() : std::max(description.durationSeconds, 0.0f);
    _fadeOutLength = std::max(description.fadeOutSeconds, 0.0f);
}

void CameraShakeInstance::Advance(float seconds) {
    // The negated comparison rejects NaN too, which would otherwise stay in both clocks for good.
    if (!(seconds > 0.0f) || !std::isfinite(seconds) || Finished()) {
        return;
    }
    // Progress is read before _elapsed moves, so a step uses the roughness at its start.
    _noiseTime += seconds * _roughness * _description.roughnessCurve.Evaluate(Progress());
    _elapsed += seconds;
}

void CameraShakeInstance::Stop(float seconds) {
    seconds = std::max(seconds, 0.0f);
    const float end = _elapsed + seconds;
    if (end < _end) {
        _end = end;
        _fadeOutLength = seconds;
    }
}

bool CameraShakeInstance::Finished() const { return _elapsed >= _end; }

float CameraShakeInstance::Envelope() const {
    if (Finished()) {
        return 0.0f;
    }
    const float fadeIn = _description.fadeInSeconds;
    const float in = fadeIn > 0.0f ? std::min(_elapsed / fadeIn, 1.0f) : 1.0f;
    float out = 1.0f;
    if (std::isfinite(_end) && _fadeOutLength > 0.0f) {
        out = std::clamp((_end - _elapsed) / _fadeOutLength, 0.0f, 1.0f);
    }
    return std::min(in, out);
}

// Measured against the described duration, not _end, so an early Stop does not hurry the curves.
float CameraShakeInstance::Progress() const {
    // An endless shake has no course to follow: its curves hold their start values.
    if (_description.endless || _description.durationSeconds <= 0.0f) {
        return 0.0f;
    }
    return std::clamp(_elapsed / _description.durationSeconds, 0.0f, 1.0f);
}

float CameraShakeInstance::Amplitude() const {
    return _strength * _description.strengthCurve.Evaluate(Progress()) * Envelope();
}

glm::vec3 CameraShakeInstance::Noise(float offset) const {
    const float y = _seedOffset + offset;
    return {stb_perlin_noise3(_noiseTime, y, 0.5f, 0, 0, 0), stb_perlin_noise3(_noiseTime, y, 7.25f, 0, 0, 0),
            stb_perlin_noise3(_noiseTime, y, 13.75f, 0, 0, 0)};
}

glm::vec3 CameraShakeInstance::PositionOffset() const {
    if (Finished()) {
        return glm::vec3(0.0f);
    }
    return Noise(0.0f) * _description.positionInfluence * Amplitude();
}

glm::vec3 CameraShakeInstance::RotationOffset() const {
    if (Finished()) {
        return glm::vec3(0.0f);
    }
    // The shift separates rotation from position; the highest row, about 251.87, stays below the
    // noise's period of 256.
    return Noise(51.5f) * _description.rotationInfluence * Amplitude();
}

} // namespace bl
