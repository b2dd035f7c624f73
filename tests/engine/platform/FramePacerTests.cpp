/*
 * Feeds the pacer made-up animation frame times and counts the ones it accepts as game frames, on
 * displays of several rates, after a stall and with no target set.
 */
#include "engine/platform/FramePacer.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using bl::platform::FramePacer;

struct PacingCase {
    double displayHz;
    int targetFps;
    double expectedFps;
};

// Ten seconds of animation frames with a little jitter, as browsers deliver them.
double GameFramesPerSecond(const PacingCase& c, double* longestFrame) {
    FramePacer pacer;
    pacer.SetTargetFrameRate(c.targetFps);
    int frames = 0;
    *longestFrame = 0.0;
    const int ticks = static_cast<int>(10.0 * c.displayHz);
    for (int i = 0; i <= ticks; ++i) {
        const double jitter = 0.0004 * std::sin(i * 1.7);
        // The pacer is asked before i is tested, so tick 0 starts its clock without being counted.
        if (pacer.AnimationFrame(i / c.displayHz + jitter) && i > 0) {
            ++frames;
            *longestFrame = std::max(*longestFrame, pacer.frameSeconds());
        }
    }
    return frames / 10.0;
}

TEST(FramePacer, HoldsTheTargetRateOnEveryCommonDisplay) {
    const PacingCase cases[] = {
        {60.0, 60, 60.0}, {120.0, 60, 60.0},  {144.0, 60, 60.0}, {90.0, 60, 60.0},
        {120.0, 120, 120.0}, {60.0, 120, 60.0}, {240.0, 60, 60.0}, {75.0, 60, 60.0},
    };
    for (const PacingCase& c : cases) {
        double longest = 0.0;
        const double fps = GameFramesPerSecond(c, &longest);
        // The slower of display and target sets the rate: a 60 Hz display with a target of 120
        // gives 60.
        EXPECT_NEAR(fps, c.expectedFps, 1.0) << c.displayHz << " Hz, target " << c.targetFps;
        // No frame waits two periods of the target while the display could have shown one sooner.
        EXPECT_LT(longest, 1.0 / c.targetFps + 1.0 / c.displayHz + 1e-3) << c.displayHz << " Hz";
    }
}

TEST(FramePacer, AStallIsNotFollowedByABurstOfCatchingUp) {
    FramePacer pacer;
    pacer.SetTargetFrameRate(60);
    double t = 0.0;
    for (int i = 0; i < 60; ++i, t += 1.0 / 120.0) {
        pacer.AnimationFrame(t);
    }
    // A hidden tab gets no animation frames for two seconds.
    t += 2.0;
    // The first tick after the stall runs at once and reports the whole gap.
    ASSERT_TRUE(pacer.AnimationFrame(t));
    EXPECT_GT(pacer.frameSeconds(), 2.0);
    int frames = 0;
    for (int i = 0; i < 120; ++i) {
        t += 1.0 / 120.0;
        frames += pacer.AnimationFrame(t) ? 1 : 0;
    }
    // One second of ticks at 120 Hz should give about 60 frames. A pacer making up for the two
    // lost seconds would accept nearly all 120.
    EXPECT_NEAR(frames, 60, 1);
}

TEST(FramePacer, NoTargetRunsEveryAnimationFrame) {
    FramePacer pacer;
    int frames = 0;
    for (int i = 0; i < 100; ++i) {
        frames += pacer.AnimationFrame(i / 144.0) ? 1 : 0;
    }
    EXPECT_EQ(frames, 100);
}

} // namespace
