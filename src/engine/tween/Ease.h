#pragma once
// Easing curves: maps a step's progress t in [0, 1] to the weight of its end value. Every curve meets
// its endpoints exactly (Evaluate(e, 0) == 0, Evaluate(e, 1) == 1); back and elastic overshoot in
// between. Constants: back overshoot 1.70158 (x1.525 for in-out), elastic amplitude 1 with period 0.3
// (0.45 for in-out), bounce 7.5625 / 2.75.

namespace bl {

// One family per line: in, out, in-out.
// clang-format off
enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
};
// clang-format on

/// The ease of a tween step unless one is set.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

/// The weight of `ease` at progress `t`; t is clamped to [0, 1]. Pure.
float Evaluate(Ease ease, float t);

} // namespace bl
