#include "engine/render/SceneScaleGovernor.h"

#include <gtest/gtest.h>

#include <limits>

namespace bl::test {
namespace {

constexpr double kPeriod = 1.0 / 60.0;

// Runs `windows` windows of frames that each take `share` of the period; returns the last scale.
float RunWindows(SceneScaleGovernor& governor, int windows, double share) {
    float scale = governor.scale();
    for (int i = 0; i < windows * SceneScaleGovernor::kWindowFrames; ++i) {
        scale = governor.Update(share * kPeriod, kPeriod);
    }
    return scale;
}

TEST(SceneScaleGovernor, OverrunsLowerTheScaleToItsFloorAndCalmRaisesItBackToOne) {
    SceneScaleGovernor governor(0.6f);
    EXPECT_FLOAT_EQ(RunWindows(governor, 1, 1.5), 0.9f);
    EXPECT_FLOAT_EQ(RunWindows(governor, 1, 1.5), 0.8f);
    EXPECT_FLOAT_EQ(RunWindows(governor, 10, 1.5), 0.6f);
    // Frames between the two thresholds hold the scale where it is.
    EXPECT_FLOAT_EQ(RunWindows(governor, 20, 0.86), 0.6f);
    // Four calm windows (two seconds) per step up.
    EXPECT_FLOAT_EQ(RunWindows(governor, 3, 0.3), 0.6f);
    EXPECT_FLOAT_EQ(RunWindows(governor, 1, 0.3), 0.7f);
    EXPECT_NEAR(RunWindows(governor, 12, 0.3), 1.0f, 1e-6f);
    EXPECT_NEAR(RunWindows(governor, 20, 0.3), 1.0f, 1e-6f);
}

TEST(SceneScaleGovernor, AScaleThatOverrunsRightAfterARaiseWaitsLongerBeforeTheNextTry) {
    SceneScaleGovernor governor(0.5f);
    RunWindows(governor, 1, 2.0);
    ASSERT_FLOAT_EQ(governor.scale(), 0.9f);
    ASSERT_NEAR(RunWindows(governor, 4, 0.5), 1.0f, 1e-6f);
    // The raised scale overruns at once: back down, and now eight calm windows before trying again.
    EXPECT_FLOAT_EQ(RunWindows(governor, 1, 1.2), 0.9f);
    EXPECT_FLOAT_EQ(RunWindows(governor, 7, 0.5), 0.9f);
    EXPECT_NEAR(RunWindows(governor, 1, 0.5), 1.0f, 1e-6f);
}

TEST(SceneScaleGovernor, FramesWithoutAMeaningfulTimeChangeNothing) {
    SceneScaleGovernor governor(0.5f);
    for (int i = 0; i < 10 * SceneScaleGovernor::kWindowFrames; ++i) {
        governor.Update(std::numeric_limits<double>::quiet_NaN(), kPeriod);
        governor.Update(-1.0, kPeriod);
        governor.Update(std::numeric_limits<double>::infinity(), kPeriod);
    }
    EXPECT_FLOAT_EQ(governor.scale(), 1.0f);
    // No target frame rate (vsync only): the period is taken as 1/60 s.
    EXPECT_FLOAT_EQ(RunWindows(governor, 0, 0.0), 1.0f);
    for (int i = 0; i < SceneScaleGovernor::kWindowFrames; ++i) {
        governor.Update(0.03, 0.0);
    }
    EXPECT_FLOAT_EQ(governor.scale(), 0.9f);
}

} // namespace
} // namespace bl::test
