/*
 * Simulates particles on the CPU and lists the enabled systems for drawing. Update picks the clock
 * and hands the step to Simulate, which moves and retires the live particles before Emit adds
 * those the rate has made due. Play resets the emission counters and calls Emit directly for the
 * burst.
 */
#include "engine/render/ParticleSystem.h"

#include "engine/core/Time.h"
#include "engine/render/RenderRegistry.h"
#include "engine/scene/GameObject.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

namespace bl {
namespace {

// Particles draw from their own generator so that effects never shift the game's random sequence.
uint64_t s_particleSeeds = 0x853C49E6748FEA9Bull;

} // namespace

// Takes the current seed and steps the shared one, so systems built one after another draw
// different sequences.
ParticleSystem::ParticleSystem() : _rng(s_particleSeeds) {
    s_particleSeeds = s_particleSeeds * 6364136223846793005ull + 1442695040888963407ull;
}

ParticleSystem::~ParticleSystem() { RenderRegistry<ParticleSystem>::Leave(this); }

const std::vector<ParticleSystem*>& ParticleSystem::Active() { return RenderRegistry<ParticleSystem>::Active(); }

void ParticleSystem::Awake() {
    // A negative maximum would turn into a huge size_t, hence the clamp.
    _particles.reserve(static_cast<size_t>(std::max(maxParticles, 0)));
    if (playOnAwake) {
        Play();
    }
}

void ParticleSystem::OnEnable() { RenderRegistry<ParticleSystem>::Join(this); }

void ParticleSystem::OnDisable() { RenderRegistry<ParticleSystem>::Leave(this); }

void ParticleSystem::Update() { Simulate(unscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime()); }

// Restarts the emission clock but keeps particles still alive from an earlier run; they count
// towards maxParticles.
void ParticleSystem::Play() {
    _playing = true;
    _playTime = 0.0;
    _rateEmitted = 0;
    Emit(burstCount);
    if (ratePerSecond <= 0.0f) {
        _playing = false;
    }
}

void ParticleSystem::Stop() { _playing = false; }

void ParticleSystem::Clear() {
    _playing = false;
    _particles.clear();
}

float ParticleSystem::Uniform(float min, float max) {
    // xorshift64*: small, fast and good enough for sparks.
    _rng ^= _rng >> 12;
    _rng ^= _rng << 25;
    _rng ^= _rng >> 27;
    const uint64_t bits = _rng * 2685821657736338717ull;
    // The top 24 bits fit a float exactly, so unit lies in [0, 1): bits >> 40 of 8388608 gives
    // 0.5, and a range of 1 to 3 then yields 2.
    const float unit = static_cast<float>(bits >> 40) / static_cast<float>(1ull << 24);
    return min + (max - min) * unit;
}

void ParticleSystem::Emit(int count) {
    const Transform& t = transform();
    const glm::vec3 origin = t.position();
    const glm::quat rotation = t.rotation();
    // Equal heights on a unit sphere cover equal areas, so a uniform y spreads directions evenly:
    // 30 degrees draws y from 0.866 to 1, 180 degrees from -1 to 1.
    const float cosSpread = std::cos(glm::radians(std::clamp(spreadDegrees, 0.0f, 180.0f)));
    for (int i = 0; i < count && static_cast<int>(_particles.size()) < maxParticles; ++i) {
        // A direction uniform over the spherical cap around +y.
        const float y = Uniform(cosSpread, 1.0f);
        const float ring = std::sqrt(std::max(0.0f, 1.0f - y * y));
        const float angle = Uniform(0.0f, glm::two_pi<float>());
        const glm::vec3 direction = rotation * glm::vec3(ring * std::cos(angle), y, ring * std::sin(angle));
        Particle p;
        p.position = origin + direction * (startRadius * Uniform(0.0f, 1.0f));
        p.velocity = direction * Uniform(speed.x, speed.y);
        // The floor keeps the divisor in Life() above zero.
        p.lifetime = std::max(Uniform(lifetime.x, lifetime.y), 1e-3f);
        _particles.push_back(p);
    }
}

void ParticleSystem::Simulate(float seconds) {
    // Written as a negation so that NaN is turned away along with zero and negative steps.
    if (!(seconds > 0.0f)) {
        return;
    }
    for (Particle& p : _particles) {
        p.age += seconds;
        // Velocity changes before position: from rest, 0.1 s at -9.81 gives a speed of -0.981 and
        // a move of -0.0981.
        p.velocity += gravity * seconds;
        p.position += p.velocity * seconds;
    }
    std::erase_if(_particles, [](const Particle& p) { return p.age >= p.lifetime; });
    if (_playing) {
        _playTime += seconds;
        const double emitting = std::min(_playTime, static_cast<double>(durationSeconds));
        // At 10 per second, steps of 0.05 s make 0 due, then 1. The small addend stops a product
        // just under a whole number from delaying a particle by a frame.
        const long due = static_cast<long>(std::floor(emitting * ratePerSecond + 1e-6));
        Emit(static_cast<int>(due - _rateEmitted));
        // Records what was due even if Emit hit the maximum, so the shortfall is not made up
        // later.
        _rateEmitted = due;
        if (_playTime >= durationSeconds) {
            _playing = false;
        }
    }
}

glm::vec4 ParticleSystem::ColorAt(const Particle& p) const {
    return glm::mix(startColor, endColor, std::clamp(p.Life(), 0.0f, 1.0f));
}

float ParticleSystem::SizeAt(const Particle& p) const {
    return glm::mix(startSize, endSize, std::clamp(p.Life(), 0.0f, 1.0f));
}

} // namespace bl
