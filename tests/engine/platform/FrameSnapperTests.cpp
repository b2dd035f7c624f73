#include "engine/platform/FrameSnapper.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

using bl::platform::FrameSnapper;
using bl::platform::RefreshEstimator;

// Frame times as a display at `hz` gives them: a whole number of its periods (now and then two or three,
// a dropped frame), measured with up to `jitter` of the period off either way.
std::vector<double> MeasuredFrames(double hz, double jitter, int frames, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> off(-jitter, jitter);
    std::vector<double> measured;
    double shown = 0.0, previous = 0.0;
    for (int i = 0; i < frames; ++i) {
        shown += (i % 53 == 52 ? 2.0 : i % 331 == 330 ? 3.0 : 1.0) / hz;
        const double now = shown + off(random) / hz;
        measured.push_back(now - previous);
        previous = now;
    }
    return measured;
}

TEST(FrameSnapper, StepsAreWholePeriodsAndTheClockKeepsToRealTime) {
    struct Case {
        double hz;
        double jitter; // of a period
        double period; // the snapper's; 0: none known
    };
    const Case cases[] = {{30, 0.1, 1.0 / 30},   {60, 0.1, 1.0 / 60},    {90, 0.15, 1.0 / 90},
                          {120, 0.1, 1.0 / 120}, {144, 0.15, 1.0 / 144}, {60, 0.1, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, snapping to " << c.period);
        FrameSnapper snapper;
        snapper.SetRefreshPeriod(c.period);
        double real = 0.0, game = 0.0;
        for (const double measured : MeasuredFrames(c.hz, c.jitter, 3000, 7)) {
            const double step = snapper.Step(measured);
            real += measured;
            game += step;
            const float kept = static_cast<float>(step);
            ASSERT_EQ(double(kept), step) << "a step the clock cannot keep exactly";
            if (c.period > 0.0) {
                const double periods = std::round(step / c.period);
                ASSERT_GE(periods, 1.0);
                ASSERT_EQ(kept, static_cast<float>(periods * c.period));
                ASSERT_NEAR(game, real, FrameSnapper::kTolerance * c.period + 1e-9);
            } else {
                const double micros = std::round(step * 1e6);
                ASSERT_EQ(kept, static_cast<float>(micros / 1e6));
                ASSERT_NEAR(game, real, 1e-6);
            }
        }
    }
}

TEST(FrameSnapper, AFrameFarFromAWholePeriodOrAStallIsTakenAsMeasured) {
    FrameSnapper snapper;
    snapper.SetRefreshPeriod(1.0 / 60);
    EXPECT_FLOAT_EQ(snapper.Step(0.0180), 1.0 / 60);     // 1.33 ms owed
    EXPECT_FLOAT_EQ(snapper.Step(0.0245), 0.025833);     // 1.5 periods: measured, with what was owed
    EXPECT_FLOAT_EQ(snapper.Step(0.0170), 1.0 / 60);     // nothing was left owed
    EXPECT_EQ(snapper.Step(2.5), 2.5);                   // a stall the clock clamps, as it is
    EXPECT_EQ(snapper.Step(0.0), 0.0);                   // the first frame, and nothing owed after the stall
    EXPECT_TRUE(std::isnan(snapper.Step(std::nan("")))); // left to the clock to refuse
}

TEST(RefreshEstimator, FindsTheDisplaysPeriodAndHoldsIt) {
    struct Case {
        double hz;
        double clockStep; // the page's clock's resolution
    };
    for (const Case c : {Case{60, 1e-4}, Case{59.94, 1e-3}, Case{144, 5e-6}, Case{120, 1e-4}}) {
        SCOPED_TRACE(c.hz);
        RefreshEstimator estimator;
        double now = 0.0;
        double first = 0.0;
        for (const double measured : MeasuredFrames(c.hz, 0.05, 2000, 3)) {
            now += measured;
            estimator.DisplayFrame(std::round(now / c.clockStep) * c.clockStep);
            if (first == 0.0) {
                first = estimator.period();
            }
            if (first != 0.0) {
                // Once known it stays put, so that the snapped steps repeat.
                ASSERT_EQ(estimator.period(), first);
            }
        }
        EXPECT_NEAR(first, 1.0 / c.hz, 0.001 / c.hz);
    }
    // A page that stalls tells nothing.
    RefreshEstimator stalled;
    for (int i = 0; i < 500; ++i) {
        stalled.DisplayFrame(i * 0.5);
    }
    EXPECT_EQ(stalled.period(), 0.0);
}

} // namespace
