/*
 * Turns an ease and a progress into a weight with closed formulas and no state. EvaluateCurve
 * settles the two endpoints first, then switches to the formula for the open interval. Out forms
 * mirror their in forms as 1 - In(1 - t), and in-out forms pass through 0.5 at t = 0.5, where
 * their halves join.
 */
#pragma once
// The easing formulas, inline so that the tween engine's per-frame loop can fold its ease in. Internal:
// callers use Evaluate (Ease.h).

#include "engine/tween/Ease.h"

#include <cmath>

namespace bl {
namespace detail {

constexpr float kEasePi = 3.14159265358979f;
constexpr float kEaseBack = 1.70158f;
// About 2.595.
constexpr float kEaseBackInOut = kEaseBack * 1.525f;
// The sine argument counts 10t, so a period of 3 there is 0.3 of t.
constexpr float kEaseElastic = 2.0f * kEasePi / 3.0f;      // period 0.3
// The argument counts 20t here: 4.5 of it is 0.225 of t, or 0.45 of the half being played.
constexpr float kEaseElasticInOut = 2.0f * kEasePi / 4.5f; // period 0.45

// Four parabolas that meet at height 1. The first reaches n / (d * d) = 1 at t = 1 / 2.75; each
// later one is shifted to its own centre and raised so that both its ends touch 1 again. For the
// second, the ends lie 0.5 / d from the centre, which gives 0.25 + 0.75 = 1.
inline float OutBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1.0f / d) {
        return n * t * t;
    }
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// Plain repeated multiplication; n = 0 gives 1.
inline float Pow(float base, int n) {
    float r = 1.0f;
    for (int i = 0; i < n; ++i) {
        r *= base;
    }
    return r;
}

inline float InPower(float t, int n) {
    return Pow(t, n);
}
inline float OutPower(float t, int n) {
    return 1.0f - Pow(1.0f - t, n);
}
inline float InOutPower(float t, int n) {
    return t < 0.5f ? Pow(2.0f, n - 1) * Pow(t, n) : 1.0f - Pow(-2.0f * t + 2.0f, n) * 0.5f;
}

[[gnu::always_inline]] inline float EvaluateCurve(Ease ease, float t) {
    // Exact endpoints for every curve; the formulas below only see the open interval.
    if (!(t > 0.0f)) {
        // NaN also ends here, since it fails t > 0.
        return 0.0f;
    }
    if (t >= 1.0f) {
        return 1.0f;
    }
    switch (ease) {
    case Ease::Linear:
        return t;
    case Ease::InSine:
        return 1.0f - std::cos(t * kEasePi * 0.5f);
    case Ease::OutSine:
        return std::sin(t * kEasePi * 0.5f);
    case Ease::InOutSine:
        return -(std::cos(kEasePi * t) - 1.0f) * 0.5f;
    case Ease::InQuad:
        return t * t;
    case Ease::OutQuad:
        return 1.0f - (1.0f - t) * (1.0f - t);
    case Ease::InOutQuad:
        return InOutPower(t, 2);
    case Ease::InCubic:
        return InPower(t, 3);
    case Ease::OutCubic:
        return OutPower(t, 3);
    case Ease::InOutCubic:
        return InOutPower(t, 3);
    case Ease::InQuart:
        return InPower(t, 4);
    case Ease::OutQuart:
        return OutPower(t, 4);
    case Ease::InOutQuart:
        return InOutPower(t, 4);
    case Ease::InQuint:
        return InPower(t, 5);
    case Ease::OutQuint:
        return OutPower(t, 5);
    case Ease::InOutQuint:
        return InOutPower(t, 5);
    case Ease::InExpo:
        // Near t = 0 this is about 2^-10, not 0, so the curve relies on the endpoint checks above.
        return std::exp2(10.0f * t - 10.0f);
    case Ease::OutExpo:
        return 1.0f - std::exp2(-10.0f * t);
    case Ease::InOutExpo:
        return t < 0.5f ? std::exp2(20.0f * t - 10.0f) * 0.5f : (2.0f - std::exp2(-20.0f * t + 10.0f)) * 0.5f;
    case Ease::InCirc:
        return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::OutCirc:
        return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
    case Ease::InOutCirc:
        return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) * 0.5f
                        : (std::sqrt(1.0f - (-2.0f * t + 2.0f) * (-2.0f * t + 2.0f)) + 1.0f) * 0.5f;
    case Ease::InElastic:
        return -std::exp2(10.0f * t - 10.0f) * std::sin((t * 10.0f - 10.75f) * kEaseElastic);
    case Ease::OutElastic:
        // The 0.75 shift is a quarter period: at t = 0 the sine is -1 and the sum 0.
        return std::exp2(-10.0f * t) * std::sin((t * 10.0f - 0.75f) * kEaseElastic) + 1.0f;
    case Ease::InOutElastic:
        return t < 0.5f
                   ? -(std::exp2(20.0f * t - 10.0f) * std::sin((20.0f * t - 11.125f) * kEaseElasticInOut)) *
                         0.5f
                   : std::exp2(-20.0f * t + 10.0f) * std::sin((20.0f * t - 11.125f) * kEaseElasticInOut) *
                             0.5f +
                         1.0f;
    case Ease::InBack:
        // Dips below 0 early on: t = 0.5 gives about -0.088.
        return (kEaseBack + 1.0f) * t * t * t - kEaseBack * t * t;
    case Ease::OutBack: {
        const float u = t - 1.0f;
        return 1.0f + (kEaseBack + 1.0f) * u * u * u + kEaseBack * u * u;
    }
    case Ease::InOutBack:
        return t < 0.5f
                   ? (2.0f * t) * (2.0f * t) * ((kEaseBackInOut + 1.0f) * 2.0f * t - kEaseBackInOut) * 0.5f
                   : ((2.0f * t - 2.0f) * (2.0f * t - 2.0f) *
                          ((kEaseBackInOut + 1.0f) * (t * 2.0f - 2.0f) + kEaseBackInOut) +
                      2.0f) *
                         0.5f;
    case Ease::InBounce:
        return 1.0f - OutBounce(1.0f - t);
    case Ease::OutBounce:
        return OutBounce(t);
    case Ease::InOutBounce:
        return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) * 0.5f
                        : (1.0f + OutBounce(2.0f * t - 1.0f)) * 0.5f;
    }
    // Reached for a value outside the enum, which then plays as linear.
    return t;
}

} // namespace detail
} // namespace bl
