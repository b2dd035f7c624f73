/*
 * Checks how camera shakes fade, add up and end, first on a single CameraShakeInstance, then
 * through the CameraShaker component and the Camera beside it. Description supplies the settings;
 * an instance built from them with a fixed seed is moved on by Advance and its offsets are read
 * between steps. The component tests start shakes with Shake and drive them by direct Step calls,
 * or by whole engine frames where the time scale matters. Since the seed settles the motion,
 * free-standing instances can serve as the expected result for a shaker.
 */
#include "RenderTestSupport.h"

#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraShaker.h"

#include <cmath>
#include <limits>

namespace bl::test {
namespace {

// The influences differ on each axis, so a swapped axis changes the result. Fields not set here,
// such as endless, strengthVariation and unscaledTime, keep their defaults unless a test changes
// them.
ShakeDescription Description(float duration, float fadeIn, float fadeOut) {
    ShakeDescription d;
    d.strength = 2.0f;
    d.roughness = 8.0f;
    d.durationSeconds = duration;
    d.fadeInSeconds = fadeIn;
    d.fadeOutSeconds = fadeOut;
    d.positionInfluence = {0.3f, 0.2f, 0.1f};
    d.rotationInfluence = {2.0f, 3.0f, 4.0f};
    return d;
}

// Adds a position length to a rotation length, so the sum only tells movement from rest and is no
// physical amount.
float Magnitude(const CameraShakeInstance& s) { return glm::length(s.PositionOffset()) + glm::length(s.RotationOffset()); }

// The fade-out covers the last 0.4 s of the 1 s duration: at 0.8 s there are 0.2 s left, so the
// envelope is 0.2 / 0.4 = 0.5, and at 0.99 s it is 0.01 / 0.4 = 0.025.
TEST(CameraShakeInstance, FadesInHoldsAndFadesOutOverItsDuration) {
    CameraShakeInstance shake(Description(1.0f, 0.2f, 0.4f), 7);
    struct Point {
        float at;
        float envelope;
    } points[] = {{0.0f, 0.0f}, {0.1f, 0.5f}, {0.2f, 1.0f}, {0.5f, 1.0f}, {0.6f, 1.0f}, {0.8f, 0.5f}, {0.99f, 0.025f}};
    float now = 0.0f;
    for (const Point& p : points) {
        // The table holds absolute times but Advance takes a step, hence the difference. The first
        // step is 0 and leaves the shake at its start.
        shake.Advance(p.at - now);
        now = p.at;
        EXPECT_NEAR(shake.Envelope(), p.envelope, 1e-4f) << "at " << p.at;
        EXPECT_FALSE(shake.Finished());
    }
    // Brings the time to 1.001 s, far enough past the end that rounding in the summed steps cannot
    // leave it short. The offsets must then be exactly zero, or the camera would keep a remnant of
    // the shake.
    shake.Advance(0.011f);
    EXPECT_TRUE(shake.Finished());
    EXPECT_EQ(shake.PositionOffset(), glm::vec3(0.0f));
    EXPECT_EQ(shake.RotationOffset(), glm::vec3(0.0f));
}

TEST(CameraShakeInstance, StaysWithinItsInfluenceTimesStrengthOnEveryAxis) {
    // Without fades the envelope does not lower the offsets, so the limits are tried at full
    // strength: for position x that is 0.3 × 2 × 1.25 = 0.75. Each seed runs for 200 × 0.01 = 2 s,
    // well inside the 10 s duration.
    ShakeDescription d = Description(10.0f, 0.0f, 0.0f);
    d.strengthVariation = 0.25f;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        CameraShakeInstance shake(d, seed);
        float largest = 0.0f;
        for (int i = 0; i < 200; ++i) {
            shake.Advance(0.01f);
            const glm::vec3 p = glm::abs(shake.PositionOffset());
            const glm::vec3 r = glm::abs(shake.RotationOffset());
            for (int axis = 0; axis < 3; ++axis) {
                // Perlin noise stays within [-1, 1]; the strength varies within ±25 %.
                EXPECT_LE(p[axis], d.positionInfluence[axis] * d.strength * 1.25f + 1e-5f);
                EXPECT_LE(r[axis], d.rotationInfluence[axis] * d.strength * 1.25f + 1e-5f);
            }
            largest = std::max(largest, Magnitude(shake));
        }
        // It does move.
        EXPECT_GT(largest, 0.1f) << "seed " << seed;
    }
}

TEST(CameraShakeInstance, EndlessShakeHoldsUntilStoppedThenFadesOut) {
    ShakeDescription d = Description(0.1f, 0.0f, 0.0f);
    d.endless = true;
    CameraShakeInstance shake(d, 3);
    // A thousand times the described duration, which endless overrides.
    shake.Advance(100.0f);
    EXPECT_FALSE(shake.Finished());
    EXPECT_FLOAT_EQ(shake.Envelope(), 1.0f);
    shake.Stop(0.5f);
    shake.Advance(0.25f);
    EXPECT_NEAR(shake.Envelope(), 0.5f, 1e-4f);
    // A later, longer stop does not put the end off.
    shake.Stop(5.0f);
    // This is 0.51 s after the first Stop, just past its 0.5 s; had the second Stop taken over,
    // more than 4 s would remain.
    shake.Advance(0.26f);
    EXPECT_TRUE(shake.Finished());
}

TEST(CameraShakeInstance, IgnoresStepsThatAreNotPositiveAndFinite) {
    CameraShakeInstance shake(Description(1.0f, 0.0f, 0.0f), 5);
    // One shake takes all the bad steps in turn. A NaN let into the elapsed time would stay there
    // through every later addition.
    for (float bad : {-1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        shake.Advance(bad);
        EXPECT_EQ(shake.Elapsed(), 0.0f);
    }
}

TEST(ShakeCurve, IsOneWithoutKeysLinearBetweenKeysAndFlatBeyondThem) {
    EXPECT_EQ(ShakeCurve{}.Evaluate(0.3f), 1.0f);
    // Two keys at 0.6 make a jump: the curve falls towards 0 before it and holds 2 after it. At
    // 0.4, halfway from 0.2 to 0.6, it gives 0.5.
    const ShakeCurve curve{{{0.2f, 1.0f}, {0.6f, 0.0f}, {0.6f, 2.0f}}};
    EXPECT_EQ(curve.Evaluate(0.0f), 1.0f);
    EXPECT_NEAR(curve.Evaluate(0.4f), 0.5f, 1e-6f);
    EXPECT_EQ(curve.Evaluate(0.9f), 2.0f);
}

class CameraShakerTest : public RenderEngineTest {};

TEST_F(CameraShakerTest, OverlappingShakesAddUpAndNeitherStopsTheOther) {
    GameObject& object = Create("camera");
    auto& shaker = object.AddComponent<CameraShaker>();
    const ShakeDescription miss = Description(0.6f, 0.05f, 0.2f);
    const ShakeDescription block = Description(1.2f, 0.1f, 0.5f);
    shaker.Shake(miss, 11);
    // The same description, seed and steps as the shake inside the shaker, so both must give the
    // same offsets at the same time.
    CameraShakeInstance a(miss, 11);
    for (int i = 0; i < 10; ++i) {
        shaker.Step(0.02f, 0.02f);
        a.Advance(0.02f);
    }
    shaker.Shake(block, 12);
    CameraShakeInstance b(block, 12);
    for (int i = 0; i < 10; ++i) {
        shaker.Step(0.02f, 0.02f);
        a.Advance(0.02f);
        b.Advance(0.02f);
        EXPECT_EQ(shaker.activeShakes(), 2);
        const glm::vec3 sum = a.PositionOffset() + b.PositionOffset();
        EXPECT_NEAR(glm::length(shaker.positionOffset() - sum), 0.0f, 1e-6f);
        const glm::vec3 turn = a.RotationOffset() + b.RotationOffset();
        EXPECT_NEAR(glm::length(shaker.rotationOffset() - turn), 0.0f, 1e-5f);
    }
    // The first ends on its own time; the second runs on.
    for (int i = 0; i < 11; ++i) {
        // The first shake has run 20 × 0.02 = 0.4 s; 11 more steps bring it to 0.62 s, past its
        // 0.6 s, while the second is only at 0.42 s.
        shaker.Step(0.02f, 0.02f);
    }
    EXPECT_EQ(shaker.activeShakes(), 1);
    for (int i = 0; i < 40; ++i) {
        // Takes the second shake from 0.42 s to 1.22 s, past its 1.2 s.
        shaker.Step(0.02f, 0.02f);
    }
    EXPECT_EQ(shaker.activeShakes(), 0);
    EXPECT_EQ(shaker.positionOffset(), glm::vec3(0.0f));
    EXPECT_EQ(shaker.rotationOffset(), glm::vec3(0.0f));
}

TEST_F(CameraShakerTest, ScaledShakesStandStillWhilePausedAndRealTimeShakesRunOn) {
    GameObject& object = Create("camera");
    auto& shaker = object.AddComponent<CameraShaker>();
    ShakeDescription scaled = Description(0.5f, 0.0f, 0.1f);
    ShakeDescription real = scaled;
    real.unscaledTime = true;
    shaker.Shake(scaled);
    shaker.Shake(real);
    // Runs a frame at normal speed first, so the scaled shake is already under way when time
    // stops.
    Frames(1);
    Time::SetTimeScale(0.0f);
    // 1 s of paused frames: the real-time shake ends, the scaled one waits where it stood.
    Frames(60);
    EXPECT_EQ(shaker.activeShakes(), 1);
    const glm::vec3 frozen = shaker.positionOffset();
    EXPECT_NE(frozen, glm::vec3(0.0f));
    Frames(5);
    EXPECT_EQ(shaker.positionOffset(), frozen);
    Time::SetTimeScale(1.0f);
    // These 31 frames of 1/60 s are about 0.517 s, enough by themselves to outlast the scaled
    // shake's 0.5 s.
    Frames(31);
    EXPECT_EQ(shaker.activeShakes(), 0);
}

TEST_F(CameraShakerTest, StopFadesOneShakeAndStaleHandlesAreIgnored) {
    GameObject& object = Create("camera");
    auto& shaker = object.AddComponent<CameraShaker>();
    ShakeDescription endless = Description(1.0f, 0.0f, 0.0f);
    endless.endless = true;
    const ShakeHandle first = shaker.Shake(endless);
    const ShakeHandle second = shaker.Shake(endless);
    // A fade of 0 removes the shake at once, with no Step in between.
    shaker.Stop(first, 0.0f);
    EXPECT_EQ(shaker.activeShakes(), 1);
    // The handle is now stale, and 12345 was not returned by either Shake call; neither may end
    // the second shake.
    shaker.Stop(first, 0.0f);
    shaker.Stop(12345, 0.0f);
    EXPECT_EQ(shaker.activeShakes(), 1);
    shaker.Stop(second, 0.1f);
    shaker.Step(0.05f, 0.05f);
    EXPECT_EQ(shaker.activeShakes(), 1);
    shaker.Step(0.06f, 0.06f);
    EXPECT_EQ(shaker.activeShakes(), 0);
}

TEST_F(CameraShakerTest, TwoShakersPlayingOneDescriptionDoNotMoveInStep) {
    auto& one = Create("one").AddComponent<CameraShaker>();
    auto& two = Create("two").AddComponent<CameraShaker>();
    const ShakeDescription d = Description(1.0f, 0.0f, 0.0f);
    // No seed is passed here, so the shakers must come to different noise by themselves.
    one.Shake(d);
    two.Shake(d);
    one.Step(0.3f, 0.3f);
    two.Step(0.3f, 0.3f);
    EXPECT_GT(glm::length(one.positionOffset() - two.positionOffset()), 1e-3f);
}

TEST_F(CameraShakerTest, MovesTheCamerasViewButNotItsTransform) {
    GameObject& object = Create("camera");
    object.transform().SetPosition({9.5f, 1.6f, 4.0f});
    auto& camera = object.AddComponent<Camera>();
    auto& shaker = object.AddComponent<CameraShaker>();
    const glm::mat4 still = camera.ViewMatrix();
    shaker.Shake(Description(1.0f, 0.0f, 0.0f));
    shaker.Step(0.37f, 0.37f);
    // Stops the test if there is no offset, since the checks below would then say nothing about
    // the shake reaching the view.
    ASSERT_NE(shaker.positionOffset(), glm::vec3(0.0f));
    EXPECT_EQ(camera.position(), glm::vec3(9.5f, 1.6f, 4.0f));
    // The camera is not rotated, so this sum holds whether the offset is taken along its own axes
    // or the world's.
    EXPECT_NEAR(glm::length(camera.ViewPosition() - (camera.position() + shaker.positionOffset())), 0.0f, 1e-5f);
    EXPECT_NE(camera.ViewMatrix(), still);
    // A disabled shaker leaves the view alone.
    shaker.SetEnabled(false);
    EXPECT_EQ(camera.ViewMatrix(), still);
}

} // namespace
} // namespace bl::test
