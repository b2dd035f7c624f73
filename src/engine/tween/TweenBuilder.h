#pragma once
// The description of one tween step: which property of which target goes to which end value over how
// many seconds, with its ease, cycles, start delay, time kind and completion callback. Build one with
// a factory of namespace Tweens, refine it, then Start() it on its own or add it to a Sequence:
//
//     Tweens::LocalPositionZ(bottle, 1.4f, 3.75).SetEase(Ease::Linear).Start();
//
// The start value is the property's value when the step first starts (after its delay), unless From()
// gives one. Defaults: out-quadratic ease, one cycle, restart mode, no delay, scaled time.
// Every setter has an lvalue and an rvalue form, so a chain of setters on a temporary moves it along.

#include "engine/tween/TweenHandle.h"
#include "engine/tween/TweenTrack.h"

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <utility>

namespace bl {

class TweenBuilder {
public:
    TweenBuilder() = default;

    TweenBuilder& SetEase(Ease ease) &;
    /// `cycles` >= 1, or -1 for ever (0 and other negatives are taken as 1). Yoyo plays every second
    /// cycle backwards; restart jumps back to the first captured start value.
    TweenBuilder& SetCycles(int cycles, CycleMode mode = CycleMode::Restart) &;
    /// Seconds before the step starts; negative values are taken as 0.
    TweenBuilder& SetDelay(double seconds) &;
    /// Ignored inside a sequence, which runs all its steps on its own time kind.
    TweenBuilder& SetTime(TweenTime time) &;
    /// The start value. Floats for single axes, custom floats and uniform scale; vec2 for anchored
    /// positions; vec3 for positions, scales and rotations (Euler degrees); vec4 for custom vec4
    /// values. A value of the wrong shape is refused with a log line.
    TweenBuilder& From(float start) &;
    TweenBuilder& From(glm::vec2 start) &;
    TweenBuilder& From(glm::vec3 start) &;
    TweenBuilder& From(glm::vec4 start) &;
    /// Runs each time a cycle of the step completes, in every cycle. What it sets on the step's own
    /// property stands until the step moves on (its next cycle, or a sequence playing it again).
    TweenBuilder& OnComplete(std::function<void()> callback) &;
    /// The step ends quietly (no value written, no callback) once `token` expires; the factories for
    /// transforms set their object's lifetime themselves.
    TweenBuilder& SetLifetime(std::weak_ptr<const void> token) &;

    TweenBuilder&& SetEase(Ease ease) && { return std::move(SetEase(ease)); }
    TweenBuilder&& SetCycles(int cycles, CycleMode mode = CycleMode::Restart) && {
        return std::move(SetCycles(cycles, mode));
    }
    TweenBuilder&& SetDelay(double seconds) && { return std::move(SetDelay(seconds)); }
    TweenBuilder&& SetTime(TweenTime time) && { return std::move(SetTime(time)); }
    TweenBuilder&& From(float start) && { return std::move(From(start)); }
    TweenBuilder&& From(glm::vec2 start) && { return std::move(From(start)); }
    TweenBuilder&& From(glm::vec3 start) && { return std::move(From(start)); }
    TweenBuilder&& From(glm::vec4 start) && { return std::move(From(start)); }
    TweenBuilder&& OnComplete(std::function<void()> callback) && {
        return std::move(OnComplete(std::move(callback)));
    }
    TweenBuilder&& SetLifetime(std::weak_ptr<const void> token) && {
        return std::move(SetLifetime(std::move(token)));
    }

    /// Starts the step on the current TweenEngine. Without one it logs an error and returns an empty
    /// handle. The description is left empty.
    TweenHandle Start();

    double durationSeconds() const { return _track.duration; }

private:
    friend class TweenEngine;
    friend class Sequence;
    friend struct TweenBuilderAccess;
    explicit TweenBuilder(detail::TweenTrack track) : _track(std::move(track)) {}

    detail::TweenTrack _track;
};

} // namespace bl
