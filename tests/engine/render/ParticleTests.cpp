/*
 * Checks the life of particles in a ParticleSystem: how they are emitted, move, change colour and
 * size, and retire. Play emits the burst at once, Simulate then moves time on by a given step, and
 * particles() shows the result. Most tests call Simulate themselves for exact times; the
 * time-scale test runs engine frames instead. Each test sets the fields it depends on before Play,
 * since the burst is made from them there and then.
 */
#include "RenderTestSupport.h"

#include "engine/render/ParticleSystem.h"

#include <cmath>

namespace bl::test {
namespace {

class ParticleTest : public RenderEngineTest {
protected:
    ParticleSystem& System(glm::vec3 at = glm::vec3(0.0f)) {
        GameObject& object = Create("hitParticle");
        object.transform().SetPosition(at);
        return object.AddComponent<ParticleSystem>();
    }
};

TEST_F(ParticleTest, BurstLeavesWithinTheConeAtTheirSpeedAndFallsWithGravity) {
    ParticleSystem& p = System({1.0f, 2.0f, 3.0f});
    p.burstCount = 200;
    p.spreadDegrees = 30.0f;
    p.speed = {2.0f, 4.0f};
    p.gravity = glm::vec3(0.0f);
    p.Play();
    ASSERT_EQ(p.particleCount(), 200);
    // The spread is measured from the axis to the cone's edge. The system is not rotated and emits
    // along +y, so velocity.y / speed is the cosine of a particle's angle and may not fall below
    // cos 30°, about 0.866.
    const float cosSpread = std::cos(glm::radians(30.0f));
    for (const Particle& particle : p.particles()) {
        EXPECT_EQ(particle.position, glm::vec3(1.0f, 2.0f, 3.0f));
        const float speed = glm::length(particle.velocity);
        EXPECT_GE(speed, 2.0f - 1e-4f);
        EXPECT_LE(speed, 4.0f + 1e-4f);
        EXPECT_GE(particle.velocity.y / speed, cosSpread - 1e-4f);
    }
    // Only the burst: it is not playing any more, yet alive while its particles live.
    EXPECT_FALSE(p.isPlaying());
    EXPECT_TRUE(p.IsAlive());

    p.gravity = {0.0f, -10.0f, 0.0f};
    // Copied before the step, because Simulate changes the velocity in place. Gravity then adds
    // -10 × 0.1 = -1 to y.
    const glm::vec3 v0 = p.particles()[0].velocity;
    p.Simulate(0.1f);
    EXPECT_NEAR(p.particles()[0].velocity.y, v0.y - 1.0f, 1e-4f);
}

TEST_F(ParticleTest, ParticlesRetireAtTheEndOfTheirLifeAndColourFollowsIt) {
    ParticleSystem& p = System();
    p.burstCount = 10;
    // Equal ends of the range give every particle the same life, so one of them can stand for all.
    // At 0.25 s, half of it, the size is halfway from 0.2 to 0.
    p.lifetime = {0.5f, 0.5f};
    p.startColor = {1.0f, 0.0f, 0.0f, 1.0f};
    p.endColor = {0.0f, 0.0f, 1.0f, 0.0f};
    p.startSize = 0.2f;
    p.endSize = 0.0f;
    p.Play();
    p.Simulate(0.25f);
    ASSERT_EQ(p.particleCount(), 10);
    EXPECT_NEAR(glm::length(p.ColorAt(p.particles()[0]) - glm::vec4(0.5f, 0.0f, 0.5f, 0.5f)), 0.0f, 1e-5f);
    EXPECT_NEAR(p.SizeAt(p.particles()[0]), 0.1f, 1e-6f);
    // The two steps add up to exactly 0.5 in floating point, so a particle must retire on reaching
    // its lifetime, not only after passing it.
    p.Simulate(0.25f);
    EXPECT_EQ(p.particleCount(), 0);
    EXPECT_FALSE(p.IsAlive());
}

TEST_F(ParticleTest, RateEmitsForItsDurationAndNeverBeyondTheCap) {
    ParticleSystem& p = System();
    p.burstCount = 0;
    p.ratePerSecond = 100.0f;
    p.durationSeconds = 0.5f;
    p.lifetime = {10.0f, 10.0f};
    p.Play();
    for (int i = 0; i < 60; ++i) {
        // At 100 per second a frame is due about 1.67 particles, so the fraction has to carry
        // over; dropping it would give 1 a frame and only about 30 in the half second. The 10 s
        // lifetime keeps any from retiring before the count.
        p.Simulate(1.0f / 60.0f);
    }
    // Exactly the rate × duration, whatever the frame length; nothing after the duration.
    EXPECT_EQ(p.particleCount(), 50);
    EXPECT_FALSE(p.isPlaying());

    ParticleSystem& capped = System();
    capped.burstCount = 500;
    capped.maxParticles = 64;
    capped.Play();
    EXPECT_EQ(capped.particleCount(), 64);
}

TEST_F(ParticleTest, FollowsScaledTimeUnlessUnscaled) {
    ParticleSystem& scaled = System();
    ParticleSystem& real = System();
    real.unscaledTime = true;
    for (ParticleSystem* p : {&scaled, &real}) {
        p->burstCount = 5;
        p->lifetime = {0.5f, 0.5f};
    }
    Frames(1);
    scaled.Play();
    real.Play();
    Time::SetTimeScale(0.0f);
    // One second of frames, twice the particles' life: the unscaled system loses them all, the
    // scaled one does not age.
    Frames(60);
    EXPECT_EQ(scaled.particleCount(), 5);
    EXPECT_EQ(real.particleCount(), 0);
}

TEST_F(ParticleTest, StopAndClear) {
    ParticleSystem& p = System();
    p.burstCount = 3;
    p.ratePerSecond = 10.0f;
    p.durationSeconds = 5.0f;
    p.Play();
    EXPECT_TRUE(p.isPlaying());
    // Stop ends the emission but leaves the living particles; Clear is what removes them.
    p.Stop();
    p.Simulate(1.0f / 60.0f);
    EXPECT_EQ(p.particleCount(), 3);
    p.Clear();
    EXPECT_EQ(p.particleCount(), 0);
    EXPECT_FALSE(p.IsAlive());
}

TEST_F(ParticleTest, OnlyActiveSystemsAreListedForDrawing) {
    ParticleSystem& p = System();
    // The exact count also needs systems from earlier tests to have left the list.
    EXPECT_EQ(ParticleSystem::Active().size(), 1u);
    p.gameObject().SetActive(false);
    EXPECT_TRUE(ParticleSystem::Active().empty());
}

} // namespace
} // namespace bl::test
