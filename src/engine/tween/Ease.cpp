/*
 * Gives ordinary callers a compiled entry point to the inline curve formulas.
 */
#include "engine/tween/Ease.h"

#include "engine/tween/EaseCurves.h"

namespace bl {

float Evaluate(Ease ease, float t) {
    return detail::EvaluateCurve(ease, t);
}

} // namespace bl
