#pragma once
// A CPU particle effect: Play() emits a burst (and, while it runs, `ratePerSecond` more), each particle
// flies from the object's position within a cone around its up axis, falls with gravity, and changes
// colour and size over its life. Particles live in world space, so moving the object later leaves them
// where they are. Advances on scaled time unless `unscaledTime`. The renderer draws every system's
// particles as camera-facing soft discs. GL-free.

#include "engine/scene/Component.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace bl {

struct Particle {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    float age = 0.0f;
    float lifetime = 1.0f;
    /// 0 at birth, 1 at the end of its life.
    float Life() const { return lifetime > 0.0f ? age / lifetime : 1.0f; }
};

class ParticleSystem : public Component {
public:
    ParticleSystem();
    ~ParticleSystem() override;

    /// Particles emitted at once by Play().
    int burstCount = 20;
    /// Particles per second while it plays, for `durationSeconds` (0: only the burst).
    float ratePerSecond = 0.0f;
    float durationSeconds = 1.0f;
    /// Start speed and lifetime, each picked uniformly within [min, max] per particle.
    glm::vec2 speed{1.0f, 3.0f};
    glm::vec2 lifetime{0.5f, 1.0f};
    /// Half-angle in degrees of the cone around the object's up axis; 180 emits in every direction.
    float spreadDegrees = 30.0f;
    /// Radius in world units of the sphere the particles start in.
    float startRadius = 0.0f;
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    /// Colour and diameter at birth and at the end of life, linear in between.
    glm::vec4 startColor{1.0f};
    glm::vec4 endColor{1.0f, 1.0f, 1.0f, 0.0f};
    float startSize = 0.1f;
    float endSize = 0.05f;
    /// Adds its light instead of covering what lies behind (sparks, glints).
    bool additive = false;
    bool unscaledTime = false;
    bool playOnAwake = false;
    /// The most particles alive at once; more are not emitted.
    int maxParticles = 256;

    void Play();
    /// Stops emitting; live particles finish their lives.
    void Stop();
    /// Removes every particle and stops.
    void Clear();
    bool isPlaying() const { return _playing; }
    /// True while it emits or has live particles.
    bool IsAlive() const { return _playing || !_particles.empty(); }
    int particleCount() const { return static_cast<int>(_particles.size()); }
    const std::vector<Particle>& particles() const { return _particles; }

    glm::vec4 ColorAt(const Particle& p) const;
    float SizeAt(const Particle& p) const;

    /// Advances by `seconds`: ages, moves and retires particles, then emits what the rate asks.
    void Simulate(float seconds);

    static const std::vector<ParticleSystem*>& Active();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Emit(int count);
    float Uniform(float min, float max);

    std::vector<Particle> _particles;
    bool _playing = false;
    // Seconds played and particles the rate has asked for since Play(); counted from the start, so that
    // no fraction is lost however the frames fall.
    double _playTime = 0.0;
    long _rateEmitted = 0;
    uint64_t _rng;
};

} // namespace bl
