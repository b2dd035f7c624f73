/*
 * Checks single tween steps: when they capture their start, how delay, ease, cycles and the two
 * clocks shape the value, and when completions run. Most tests start a step on the fixture's
 * value, advance the engine by chosen amounts and compare with numbers worked out by hand, usually
 * with a linear ease so that the share of time passed is the share of the way. The longer tests
 * run tables of cases, in which each case must leave no running tween that still refers to its
 * local variables.
 */
#include "TweenTestSupport.h"
#include "engine/core/Log.h"

#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace bl::test {
namespace {

TEST_F(TweenTest, FloatStepCapturesItsStartWhenItStartsAndEndsExactly) {
    value = 2.0f;
    TweenHandle h = BL_VALUE_TWEEN(4.0f, 1.0).SetEase(Ease::Linear).Start();
    value = 3.0f; // changed before the first update: the step starts from here
    tweens->Advance(0.5);
    EXPECT_FLOAT_EQ(value, 3.5f);
    EXPECT_TRUE(h.IsActive());
    // 1.25 s in total, past the 1 s length: the surplus must not carry the value beyond its end.
    tweens->Advance(0.75);
    EXPECT_EQ(value, 4.0f);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(tweens->ActiveTweenCount(), 0);
}

TEST_F(TweenTest, DelayedStepLeavesItsTargetAloneUntilItStarts) {
    value = 1.0f;
    BL_VALUE_TWEEN(3.0f, 1.0).SetEase(Ease::Linear).SetDelay(0.5).Start();
    tweens->Advance(0.25);
    EXPECT_EQ(value, 1.0f);
    value = 2.0f; // still in the delay: this is the start value
    // At 1.0 s the delay has been over for half a second, so the step is halfway from 2 to 3.
    tweens->Advance(0.75);
    EXPECT_FLOAT_EQ(value, 2.5f);
}

TEST_F(TweenTest, DefaultEaseIsOutQuadAndFromSetsTheStart) {
    value = 9.0f;
    // From replaces the 9 found in value: going from 0 to 1, the default ease gives 1 - 0.5^2 =
    // 0.75 at half time.
    BL_VALUE_TWEEN(1.0f, 1.0).From(0.0f).Start();
    tweens->Advance(0.5);
    EXPECT_FLOAT_EQ(value, 0.75f);
}

TEST_F(TweenTest, FromOfTheWrongShapeIsRefusedWithALogLine) {
    LogCapture logs;
    value = 1.0f;
    // The refused From leaves the step as it was, so it still starts from the captured 1 and is at
    // 2 halfway to 3.
    BL_VALUE_TWEEN(3.0f, 1.0).SetEase(Ease::Linear).From(glm::vec2(7.0f)).Start();
    tweens->Advance(0.5);
    EXPECT_FLOAT_EQ(value, 2.0f);
    EXPECT_EQ(logs.Count("From(vec2)"), 1);
}

TEST_F(TweenTest, TransformStepsMoveOnlyTheirAxis) {
    GameObject& go = Object();
    Transform& t = go.transform();
    t.SetLocalPosition({1, 2, 3});
    Tweens::LocalPositionZ(t, 5.0f, 1.0).SetEase(Ease::Linear).Start();
    Tweens::LocalScaleX(t, 3.0f, 1.0).SetEase(Ease::Linear).Start();
    tweens->Advance(0.5);
    EXPECT_EQ(t.localPosition(), glm::vec3(1, 2, 4));
    EXPECT_EQ(t.localScale(), glm::vec3(2, 1, 1));
    RectTransform& r = UIObject();
    r.SetAnchoredPosition({10, 20});
    Tweens::AnchoredPositionY(r, 40.0f, 1.0).SetEase(Ease::Linear).Start();
    Tweens::LocalScale(r, 0.5f, 1.0).SetEase(Ease::Linear).Start();
    tweens->Advance(0.5);
    EXPECT_EQ(r.anchoredPosition(), glm::vec2(10, 30));
    EXPECT_EQ(r.localScale(), glm::vec3(0.75f));
}

// Angles that differ by full turns are the same orientation: -270 is 90 and -360 is 0, so the
// first case goes from 90 down to 0 and passes 45.
TEST_F(TweenTest, RotationTakesTheShorterArcFromEulerTargets) {
    struct Case {
        glm::vec3 from, to;
        float midZ; // z of the orientation halfway, in [0, 360)
    };
    const Case cases[] = {
        {{0, 0, -270}, {0, 0, -360}, 45.0f}, // 90 degrees clockwise, not 270 back
        {{0, 0, 0}, {0, 0, -90}, 315.0f},
        {{0, 0, 350}, {0, 0, 10}, 0.0f}, // through 0, not the long way round
        {{0, 0, 0}, {0, 0, 20}, 10.0f},
    };
    for (const Case& c : cases) {
        GameObject& go = Object();
        Tweens::LocalRotation(go.transform(), c.to, 1.0).From(c.from).SetEase(Ease::Linear).Start();
        tweens->Advance(0.5);
        const float z = go.transform().localEulerAngles().z;
        // Distance around the circle, because an angle near 0 may be read as just under 360: for a
        // z of 359.9995 and a target of 0, the second term gives 0.0005.
        EXPECT_NEAR(std::min(std::abs(z - c.midZ), 360.0f - std::abs(z - c.midZ)), 0.0f, 1e-3f)
            << c.from.z << " -> " << c.to.z << " halfway at " << z;
        tweens->Advance(0.5);
        const glm::quat end = Transform::EulerToQuat(c.to);
        // A quaternion and its negative are the same rotation, so a dot product of -1 counts as a
        // match too.
        EXPECT_NEAR(std::abs(glm::dot(go.transform().localRotation(), end)), 1.0f, 1e-6f);
    }
}

TEST_F(TweenTest, RestartCyclesReplayFromTheFirstCapturedStart) {
    value = 1.0f;
    BL_VALUE_TWEEN(2.0f, 1.0).SetEase(Ease::Linear).SetCycles(3).Start();
    tweens->Advance(1.0);
    EXPECT_EQ(value, 2.0f);
    value = 5.0f; // a change between cycles does not become the start of the next one
    tweens->Advance(0.25);
    EXPECT_FLOAT_EQ(value, 1.25f);
    tweens->Advance(2.0);
    EXPECT_EQ(value, 2.0f);
    EXPECT_EQ(tweens->ActiveTweenCount(), 0);
}

// A backward cycle eases the mirrored position and not the time passed: at 1.25 s the position is
// 0.75, and 0.75^2 = 0.5625. Easing the time passed would give 1 - 0.25^2 = 0.9375.
TEST_F(TweenTest, YoyoPlaysEverySecondCycleBackwardsWithTheEaseMirrored) {
    value = 0.0f;
    BL_VALUE_TWEEN(1.0f, 1.0).SetEase(Ease::InQuad).SetCycles(4, CycleMode::Yoyo).Start();
    const struct {
        double at;
        float expected;
    } samples[] = {{0.5, 0.25f}, {1.0, 1.0f},     {1.25, 0.5625f}, {2.0, 0.0f},
                   {2.5, 0.25f}, {3.75, 0.0625f}, {4.0, 0.0f}};
    double clock = 0.0;
    for (const auto& s : samples) {
        tweens->Advance(s.at - clock);
        clock = s.at;
        EXPECT_FLOAT_EQ(value, s.expected) << "at " << s.at;
    }
    EXPECT_EQ(tweens->ActiveTweenCount(), 0);
}

TEST_F(TweenTest, CompletionRunsOncePerCycleWhenOneFrameCrossesSeveral) {
    struct Case {
        CycleMode mode;
        int cycles;
        double frame;
        std::vector<float> seen; // the value each completion saw
    };
    // A 0.35 s frame crosses the cycle ends at 0.1, 0.2 and 0.3 s. In Yoyo the second cycle ends
    // back at the start, so its completion sees 0.
    const Case cases[] = {
        {CycleMode::Restart, 5, 0.35, {1, 1, 1}},
        {CycleMode::Yoyo, 5, 0.35, {1, 0, 1}},
        {CycleMode::Restart, 2, 0.35, {1, 1}}, // ends after its last cycle
        {CycleMode::Restart, -1, 1.0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        value = 0.0f;
        std::vector<float> seen;
        TweenHandle h = BL_VALUE_TWEEN(1.0f, 0.1)
                            .SetEase(Ease::Linear)
                            .SetCycles(c.cycles, c.mode)
                            .OnComplete([&] { seen.push_back(value); })
                            .Start();
        tweens->Advance(c.frame);
        EXPECT_EQ(seen, c.seen) << "cycles " << c.cycles;
        // Cases with cycles left are still running here. They would go on writing value in the
        // next case, and their completions refer to this iteration's seen.
        h.Stop();
    }
}

TEST_F(TweenTest, WhatACompletionSetsStandsUntilItsStepMovesOn) {
    // The completion re-targets the very property its step animates (as the action buttons re-anchor).
    // A frame that ends on the boundary (the clock's sums land a rounding past it) must not write the
    // step's end again afterwards, nor must a later frame once the step is done.
    constexpr float kSet = -5.0f;
    // Builds the step without starting it, so a case can start it alone or chain it into a
    // sequence. completions is a pointer held by value, so the counter has to outlive the tween.
    auto step = [this](double seconds, int cycles, int* completions, double delay = 0.0) {
        return BL_VALUE_TWEEN(1.0f, seconds)
            .SetEase(Ease::Linear)
            .SetCycles(cycles)
            .SetDelay(delay)
            .OnComplete([this, completions] {
                ++*completions;
                value = kSet;
            });
    };
    struct Case {
        const char* name;
        std::function<void(int*)> start;
        double frame;
        int frames;
        int completions;
    };
    // The first case ends cycles at 0.7, 1.4 and 2.1 s, within its 2.4 s. The endless sequence
    // completes its step's cycles at 0.8 and 1.5 s and is then in its delay at 1.6 s. The instant
    // steps complete at 0.2 s in the third case and at 0, 0.25 and 0.5 s in the last.
    const Case cases[] = {
        {"a step with cycles", [&](int* c) { step(0.7, 3, c).Start(); }, 0.1, 24, 3},
        {"its cycles inside an endless sequence",
         [&](int* c) {
             Sequence::Create().Chain(step(0.7, 2, c, 0.1)).ChainDelay(0.3).SetCycles(-1).Start();
         },
         0.2, 8, 2},
        {"an instant step before a delay",
         [&](int* c) {
             Sequence::Create()
                 .ChainDelay(0.2)
                 .Chain(step(0.0, 1, c))
                 .ChainDelay(0.5)
                 .ChainCallback([] {})
                 .Start();
         },
         0.1, 10, 1},
        {"an instant step inside a restarting sequence",
         [&](int* c) { Sequence::Create().Chain(step(0.0, 1, c)).ChainDelay(0.25).SetCycles(3).Start(); },
         0.05, 20, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case drops what the last one left running, such as the endless
        // sequence, whose completion points at a counter that is gone.
        tweens = std::make_unique<TweenEngine>();
        value = 0.0f;
        int completions = 0;
        c.start(&completions);
        for (int f = 0; f < c.frames; ++f) {
            const int before = completions;
            tweens->Advance(c.frame);
            // Only frames with a completion are checked, because in the others the step may be
            // moving and writing value itself.
            if (completions != before) {
                EXPECT_EQ(value, kSet) << "after frame " << f + 1;
                tweens->Advance(0.0); // no time passes: nothing moves
                EXPECT_EQ(value, kSet) << "after frame " << f + 1 << " and an empty one";
            }
        }
        EXPECT_EQ(completions, c.completions);
        EXPECT_EQ(value, kSet) << "at the end";
    }
}

TEST_F(TweenTest, EndlessTweenNeverEndsAndAZeroLengthOneCompletesOneCyclePerUpdate) {
    int completions = 0;
    BL_VALUE_TWEEN(1.0f, 0.0).SetCycles(-1).OnComplete([&] { ++completions; }).Start();
    tweens->Advance(0.0); // the first cycle completes on the first update
    EXPECT_EQ(completions, 1);
    tweens->Advance(0.0); // no time, no further cycle
    EXPECT_EQ(completions, 1);
    // However long the frame, it brings one more completion: 10 s and a sixtieth of a second add
    // one each, which makes 3.
    tweens->Advance(10.0);
    tweens->Advance(1.0 / 60.0);
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(tweens->ActiveTweenCount(), 1);
}

TEST_F(TweenTest, CycleEndsWithNothingToCallWriteWhatTheFullUpdateWrites) {
    // The same loop three ways: with a completion (every cycle end goes through the full update), with
    // nothing to call, and with nothing to call but a lifetime to watch. They must agree every frame (to
    // rounding, which may differ where a compiler fuses a multiply and an add), endpoints exactly.
    struct Case {
        Ease ease;
        CycleMode mode;
        int cycles;
        double seconds;
        double delay;
        TweenTime time;
        std::vector<double> frames; // taken in turn
        int endpointEvery;          // frames between exact endpoints, 0 when they fall between frames
    };
    const double f = 1.0 / 60.0;
    const std::vector<double> uneven = {f, 0.1, 0.003, 0.25, 0.0, 0.0, f};
    const Case cases[] = {
        {Ease::OutQuad, CycleMode::Yoyo, -1, 0.05, 0.0, TweenTime::Scaled, {f}, 3},
        {Ease::Linear, CycleMode::Restart, 9, 0.05, 0.0, TweenTime::Scaled, {f}, 3},
        // Frames without time right after cycle ends: nothing more is written there.
        {Ease::InQuad, CycleMode::Yoyo, -1, 0.05, 0.0, TweenTime::Scaled, {0.0, f, f, f}, 0},
        {Ease::InOutBack, CycleMode::Yoyo, -1, 0.0731, 0.3, TweenTime::Scaled, {f}, 0},
        {Ease::OutBounce, CycleMode::Restart, -1, 0.13, 0.0, TweenTime::Real, uneven, 0},
        {Ease::InElastic, CycleMode::Yoyo, 7, 0.11, 0.2, TweenTime::Scaled, uneven, 0},
        {Ease::OutExpo, CycleMode::Yoyo, -1, 0.002, 0.0, TweenTime::Scaled, {f}, 0}, // many ends a frame
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        float called = 0.0f;
        float plain = 0.0f;
        float watched = 0.0f;
        auto token = std::make_shared<int>(0);
        // Gives the three variants the same settings, so they differ only in what is added
        // afterwards: a completion, nothing, or a lifetime token.
        auto start = [&](TweenBuilder step) {
            return std::move(step)
                .SetEase(c.ease)
                .SetCycles(c.cycles, c.mode)
                .SetDelay(c.delay)
                .SetTime(c.time);
        };
        start(Tweens::Float([&] { return called; }, [&called](float v) { called = v; }, 1.0f, c.seconds))
            .OnComplete([] {})
            .Start();
        start(Tweens::Float([&] { return plain; }, [&plain](float v) { plain = v; }, 1.0f, c.seconds))
            .Start();
        start(Tweens::Float([&] { return watched; }, [&watched](float v) { watched = v; }, 1.0f, c.seconds,
                            token))
            .Start();
        for (int i = 1; i <= 240; ++i) {
            // i starts at 1, so the first entry of frames comes last in each round. With {0, f, f,
            // f} three frames complete a 0.05 s cycle, and the empty frame follows right after its
            // end.
            const double frame = c.frames[static_cast<size_t>(i) % c.frames.size()];
            if (frame == 0.0 && tweens->ActiveTweenCount() > 0) {
                // Whatever else writes the property stands unless the tween writes it again.
                called = plain = watched = -7.0f;
            }
            // For the real-time case the scaled clock gets half the frame, so the two clocks run
            // apart.
            tweens->Advance(c.time == TweenTime::Real ? 0.5 * frame : frame, frame);
            ASSERT_FLOAT_EQ(plain, called) << "case " << k << ", frame " << i;
            ASSERT_FLOAT_EQ(watched, called) << "case " << k << ", frame " << i;
            // A cycle of 0.05 s takes three frames of 1/60 s, so every third frame must land on
            // exactly 0 or 1 despite the rounding in the summed time.
            if (c.endpointEvery > 0 && i % c.endpointEvery == 0 && tweens->ActiveTweenCount() > 0) {
                ASSERT_TRUE(plain == 0.0f || plain == 1.0f)
                    << "case " << k << ", frame " << i << ": " << plain;
            }
        }
        if (c.cycles > 0) {
            // Only an even number of Yoyo cycles ends back at the start; the Yoyo case with 7
            // cycles ends at 1.
            const float last = c.mode == CycleMode::Yoyo && c.cycles % 2 == 0 ? 0.0f : 1.0f;
            EXPECT_EQ(plain, last) << "case " << k;
            EXPECT_EQ(tweens->ActiveTweenCount(), 0) << "case " << k;
        }
        // Endless tweens are still active here, and their getters and setters refer to this
        // iteration's floats.
        tweens->StopAll();
    }
}

// The first argument of Advance drives scaled steps and the second real ones, so 0 and 0.5 move
// only the real step.
TEST_F(TweenTest, ScaledAndRealStepsFollowTheirOwnClocks) {
    float scaled = 0.0f;
    float real = 0.0f;
    Tweens::Float([&] { return scaled; }, [&](float v) { scaled = v; }, 1.0f, 1.0)
        .SetEase(Ease::Linear)
        .Start();
    Tweens::Float([&] { return real; }, [&](float v) { real = v; }, 1.0f, 1.0)
        .SetEase(Ease::Linear)
        .SetTime(TweenTime::Real)
        .Start();
    tweens->Advance(0.0, 0.5); // time scale 0
    EXPECT_EQ(scaled, 0.0f);
    EXPECT_FLOAT_EQ(real, 0.5f);
}

// The token is checked against what the setter would do: after the reset the step has half a
// second left and a whole second to run, yet value must stay at 0.5.
TEST_F(TweenTest, CustomStepsEndQuietlyWithTheirLifetimeToken) {
    auto owner = std::make_shared<int>(0);
    int completions = 0;
    Tweens::Float([this] { return value; }, [this](float v) { value = v; }, 1.0f, 1.0, owner)
        .SetEase(Ease::Linear)
        .OnComplete([&] { ++completions; })
        .Start();
    tweens->Advance(0.5);
    EXPECT_FLOAT_EQ(value, 0.5f);
    owner.reset();
    tweens->Advance(1.0);
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(tweens->ActiveTweenCount(), 0);
}

} // namespace
} // namespace bl::test
