#include "engine/tween/Ease.h"

#include <cmath>
#include <gtest/gtest.h>

namespace bl {
namespace {

struct Family {
    const char* name;
    Ease in, out, inOut;
};

constexpr Family kFamilies[] = {
    {"Sine", Ease::InSine, Ease::OutSine, Ease::InOutSine},
    {"Quad", Ease::InQuad, Ease::OutQuad, Ease::InOutQuad},
    {"Cubic", Ease::InCubic, Ease::OutCubic, Ease::InOutCubic},
    {"Quart", Ease::InQuart, Ease::OutQuart, Ease::InOutQuart},
    {"Quint", Ease::InQuint, Ease::OutQuint, Ease::InOutQuint},
    {"Expo", Ease::InExpo, Ease::OutExpo, Ease::InOutExpo},
    {"Circ", Ease::InCirc, Ease::OutCirc, Ease::InOutCirc},
    {"Elastic", Ease::InElastic, Ease::OutElastic, Ease::InOutElastic},
    {"Back", Ease::InBack, Ease::OutBack, Ease::InOutBack},
    {"Bounce", Ease::InBounce, Ease::OutBounce, Ease::InOutBounce},
};

TEST(Ease, EveryCurveMeetsItsEndpointsExactlyAndClampsItsInput) {
    for (int e = 0; e <= static_cast<int>(Ease::InOutBounce); ++e) {
        const Ease ease = static_cast<Ease>(e);
        SCOPED_TRACE(e);
        EXPECT_EQ(Evaluate(ease, 0.0f), 0.0f);
        EXPECT_EQ(Evaluate(ease, 1.0f), 1.0f);
        EXPECT_EQ(Evaluate(ease, -0.5f), 0.0f);
        EXPECT_EQ(Evaluate(ease, 1.5f), 1.0f);
        EXPECT_EQ(Evaluate(ease, NAN), 0.0f);
    }
}

TEST(Ease, OutMirrorsInAndInOutJoinsThemAtTheMiddle) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        for (float t = 0.05f; t < 1.0f; t += 0.05f) {
            EXPECT_NEAR(Evaluate(f.out, t), 1.0f - Evaluate(f.in, 1.0f - t), 2e-5f) << t;
        }
        EXPECT_NEAR(Evaluate(f.inOut, 0.5f), 0.5f, 1e-5f);
        // The in-out curves are point-symmetric about the middle.
        for (float t = 0.05f; t < 0.5f; t += 0.05f) {
            EXPECT_NEAR(Evaluate(f.inOut, t), 1.0f - Evaluate(f.inOut, 1.0f - t), 2e-5f) << t;
        }
    }
}

TEST(Ease, CurvesHaveTheirStandardShapes) {
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::InOutQuint, 0.25f, 16.0f * 0.25f * 0.25f * 0.25f * 0.25f * 0.25f},
        {Ease::InSine, 0.5f, 1.0f - std::cos(0.25f * 3.14159265f)},
        {Ease::InExpo, 0.5f, std::exp2(-5.0f)},
        {Ease::InCirc, 0.6f, 0.2f},
        // Back: overshoot 1.70158, and 1.70158 x 1.525 in the in-out form.
        {Ease::InBack, 0.5f, 2.70158f * 0.125f - 1.70158f * 0.25f},
        {Ease::InOutBack, 0.25f, 0.25f * ((1.70158f * 1.525f + 1.0f) * 0.5f - 1.70158f * 1.525f) * 0.5f},
        // Elastic with period 0.3: back at 1 a quarter period in, then a full half-period swing.
        {Ease::OutElastic, 0.075f, 1.0f},
        {Ease::OutElastic, 0.225f, 1.0f},
        {Ease::OutElastic, 0.15f, 1.0f + std::exp2(-1.5f)},
        // In-out elastic with period 0.45: crosses the middle where sin(20t - 11.125) turns.
        {Ease::InOutElastic, 0.55625f + 0.1125f, 1.0f},
        // Bounce 7.5625 / 2.75: touches 1 at the end of the first arc, 0.75 at the top of the second.
        {Ease::OutBounce, 1.0f / 2.75f, 1.0f},
        {Ease::OutBounce, 1.5f / 2.75f, 0.75f},
        {Ease::OutBounce, 2.625f / 2.75f, 0.984375f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f) << static_cast<int>(c.ease) << " at " << c.t;
    }
}

TEST(Ease, BackAndElasticOvershoot) {
    float lowest = 0.0f;
    float highest = 1.0f;
    for (float t = 0.0f; t <= 1.0f; t += 0.001f) {
        lowest = std::min(lowest, Evaluate(Ease::InBack, t));
        highest = std::max(highest, Evaluate(Ease::OutElastic, t));
    }
    // The familiar 10% dip of in-back; the first elastic swing peaks a little over 2^-1.5 above the end.
    EXPECT_NEAR(lowest, -0.1f, 0.001f);
    EXPECT_GT(highest, 1.0f + std::exp2(-1.5f));
    EXPECT_LT(highest, 1.38f);
}

} // namespace
} // namespace bl
