#include "engine/core/Log.h"
#include "engine/tween/EaseCurves.h"
#include "engine/tween/TweenEngine.h"
#include "engine/tween/TweenTiming.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bl {

using detail::Clock;
using detail::kEps;
using detail::kFastEnd;
using detail::kFastShortest;
using detail::kNotFast;
using detail::RunEntry;
using detail::SlotState;
using detail::TweenSlot;
using detail::TweenTrack;

namespace {

constexpr float kMirror[2] = {0.0f, 1.0f}; // by the backwards flag

// Calls a simple entry's setter (FloatSink's call copies the setter out of the context first: a setter
// that starts tweens may move the run list, entry and context included, while it runs).
[[gnu::always_inline]] inline void Set(const RunEntry& e, float value) {
    detail::FloatCalls::At(e.call)(e.context, value);
}

} // namespace

void TweenEngine::Update() {
    if (_updating) {
        Log::Error("tween: Update() from inside a tween callback; ignored");
        return;
    }
    _updating = true;
    _target[0] = Now(TweenTime::Scaled);
    _target[1] = Now(TweenTime::Real);
    static_assert(kBackwards == 1, "kMirror is indexed by the flag");
    const float pace[2] = {static_cast<float>(_target[0] - _prev[0]),
                           static_cast<float>(_target[1] - _prev[1])};
    // Tweens started by callbacks (or setters) join the end of the list and play in this same update.
    // Anything called out may grow the list, so no entry is held across a call.
    for (size_t i = 0; i < _run.size();) {
        for (const size_t n = _run.size(); i < n; ++i) {
            const RunEntry& e = _run[i];
            const double inCycle = _target[(e.flags & kRealTime) != 0 ? 1 : 0] - e.cycleStart;
            float p = static_cast<float>(inCycle) * e.invDuration;
            if (inCycle > kEps && p < kFastEnd) [[likely]] {
                // A cycle that ends by the next update, at this update's pace, has its clock asked for
                // now: the cycle end then finds it in the cache.
                if (p + pace[(e.flags & kRealTime) != 0 ? 1 : 0] * e.invDuration >= kFastEnd) {
                    __builtin_prefetch(&_clocks[i]);
                }
                // Inside a cycle, nothing to start, end or call: only the value moves. Backwards is
                // 1 - p, without a branch.
                p = std::abs(kMirror[e.flags & kBackwards] - p);
                // The default ease and linear (the usual ones) inline, the same formulas as Evaluate's.
                float w = p;
                if (e.ease == static_cast<uint8_t>(Ease::OutQuad)) [[likely]] {
                    w = 1.0f - (1.0f - p) * (1.0f - p);
                } else if (e.ease != static_cast<uint8_t>(Ease::Linear)) {
                    w = detail::EvaluateCurve(static_cast<Ease>(e.ease), p);
                }
                if ((e.flags & kSimple) != 0) [[likely]] {
                    Set(e, e.start * (1.0f - w) + e.end * w);
                    continue;
                }
                TweenTrack& track = _tweens[_runSlots[i]].track;
                if (track.TargetAlive()) {
                    track.Write(track.ValueAt(w));
                    continue;
                }
            } else if ((e.flags & kLoops) != 0 && NextCycle(i)) {
                continue;
            }
            const uint32_t index = _runSlots[i];
            if ((e.flags & kSequence) != 0) {
                UpdateSequence(index);
            } else {
                UpdateTween(index);
                Refresh(index);
            }
        }
    }
    _prev[0] = _target[0];
    _prev[1] = _target[1];
    if (_anyDead) {
        Compact();
        _anyDead = false;
    }
    _updating = false;
}

void TweenEngine::Refresh(uint32_t index) {
    const TweenSlot& slot = _tweens[index];
    RunEntry& e = _run[slot.run];
    e.invDuration = kNotFast;
    e.flags = 0;
    const TweenTrack& t = slot.track;
    const double d = t.duration;
    if (slot.state != SlotState::Active || !t.started || d < kFastShortest) {
        return;
    }
    const double cycle = std::floor((t.local - t.delay) / d + kEps);
    if (cycle < 0.0 || (t.cycles > 0 && cycle >= static_cast<double>(t.cycles))) {
        return;
    }
    e.cycleStart = slot.stamp + t.delay + cycle * d;
    e.invDuration = static_cast<float>(1.0 / d);
    e.start = t.start.x;
    e.end = t.end.x;
    e.ease = static_cast<uint8_t>(t.ease);
    e.flags = t.time == TweenTime::Real ? kRealTime : 0;
    if (t.mode == CycleMode::Yoyo) {
        e.flags |= detail::IsOdd(cycle) ? kYoyo | kBackwards : kYoyo;
    }
    if (!t.onComplete) {
        e.flags |= kLoops;
        _clocks[slot.run] = detail::CycleClock{slot.stamp, t.delay, d, t.local, t.cycles};
    }
    // A custom float with a setter and no lifetime to watch is written from here alone.
    if (t.kind == detail::TrackKind::Float && t.sink.id != detail::FloatCalls::kNone && !t.hasLifetime) {
        e.flags |= kSimple;
        e.call = t.sink.id;
        std::memcpy(e.context, t.sink.context, sizeof(e.context));
    }
}

bool TweenEngine::NextCycle(size_t run) {
    RunEntry& e = _run[run];
    detail::CycleClock& c = _clocks[run];
    const double elapsed = std::max(0.0, _target[(e.flags & kRealTime) != 0 ? 1 : 0] - c.stamp);
    // The last cycle's end (the tween ends there) and anything before the start are left to UpdateTween.
    const bool last = c.cycles > 0 && elapsed >= c.delay + c.duration * static_cast<double>(c.cycles) - kEps;
    if (last || elapsed < c.delay - kEps) {
        return false;
    }
    TweenTrack* track = nullptr;
    if ((e.flags & kSimple) == 0) {
        track = &_tweens[_runSlots[run]].track;
        if (!track->TargetAlive()) {
            return false;
        }
    }
    // What UpdateTween and Refresh would make of this moment: no write within rounding of the last one,
    // then the cycle that time is in.
    const bool write = std::abs(elapsed - c.local) > kEps;
    const double local = write ? elapsed : c.local;
    const double cycle = std::floor((local - c.delay) / c.duration + kEps);
    if (cycle < 0.0 || (c.cycles > 0 && cycle >= static_cast<double>(c.cycles))) {
        return false;
    }
    c.local = local;
    e.cycleStart = c.stamp + c.delay + cycle * c.duration;
    e.flags &= static_cast<uint8_t>(~kBackwards);
    if ((e.flags & kYoyo) != 0 && detail::IsOdd(cycle)) {
        e.flags |= kBackwards;
    }
    if (!write) {
        return true;
    }
    const CycleMode mode = (e.flags & kYoyo) != 0 ? CycleMode::Yoyo : CycleMode::Restart;
    const float w = elapsed < c.delay
                        ? 0.0f
                        : Evaluate(static_cast<Ease>(e.ease),
                                   detail::CycleProgress(elapsed, c.delay, c.duration, c.cycles, mode));
    // Nothing is read from the entry once a setter runs: it may start or stop tweens.
    if (track != nullptr) {
        track->Write(track->ValueAt(w));
        return true;
    }
    // TweenTrack::ValueAt on the one value: the endpoints exactly.
    const float value = w == 0.0f ? e.start : w == 1.0f ? e.end : e.start * (1.0f - w) + e.end * w;
    Set(e, value);
    return true;
}

void TweenEngine::UpdateTween(uint32_t index) {
    TweenSlot& slot = _tweens[index];
    if (slot.state != SlotState::Active) {
        return;
    }
    TweenTrack& track = slot.track;
    if (!track.TargetAlive()) {
        KillTween(index);
        return;
    }
    _processing = index;
    _processingSequence = false;
    _abort = false;
    const double elapsed = std::max(0.0, _target[Clock(track.time)] - slot.stamp);
    const bool first = !slot.updated;
    const double last = slot.lastElapsed;
    slot.updated = true;
    slot.lastElapsed = elapsed;

    if (track.duration <= 0.0) {
        // Zero length: one cycle per update, the first as soon as the delay is over.
        if (elapsed < track.delay - kEps || (!first && elapsed <= last && track.completedCycles > 0)) {
            return;
        }
        if (!track.started) {
            track.Capture();
        }
        const bool backwards = track.mode == CycleMode::Yoyo && track.completedCycles % 2 == 1;
        track.Write(backwards ? track.start : track.end);
        ++track.completedCycles;
        FireCallback(track.onComplete, slot.stamp + elapsed, track.time);
        if (_abort) {
            return;
        }
        if (track.cycles > 0 && track.completedCycles >= track.cycles) {
            KillTween(index);
        }
        return;
    }

    const double span = track.Span();
    const double to = elapsed >= span - kEps ? span : elapsed;
    if (!TrackTo(track, to, true, slot.stamp, track.time)) {
        return;
    }
    if (to >= span && slot.state == SlotState::Active) {
        KillTween(index);
    }
}

bool TweenEngine::TrackTo(TweenTrack& track, double to, bool fire, double eventBase, TweenTime time,
                          bool backward) {
    if (!track.TargetAlive()) {
        return true;
    }
    if (backward && to <= track.delay + kEps) {
        // Back at (or before) its start: every completion may run again when played forward.
        track.completedCycles = 0;
    }
    // Already there (BringSteps may have written the value): only completions can be left to run.
    if (to == track.local && !(fire && track.onComplete)) {
        return true;
    }
    const bool backwards = to < track.local;
    if (to < track.delay - kEps) {
        // Before its start: untouched until it has started once; rewound to its start value after.
        if (track.started && track.local >= track.delay) {
            track.Write(track.start);
        }
        track.local = to;
        track.completedCycles = 0;
        return true;
    }
    if (!track.started) {
        track.Capture();
    }
    const double d = track.duration;
    if (d <= 0.0) {
        track.local = to;
        // Its end is written once at its moment; until it is rewound the property is left to whatever
        // its completion (or anything else) made of it.
        if (backwards || track.completedCycles > 0) {
            return true;
        }
        track.Write(track.end);
        track.completedCycles = 1;
        if (fire) {
            FireCallback(track.onComplete, eventBase < 0.0 ? _eventTime : eventBase + track.delay, time);
            return !_abort;
        }
        return true;
    }
    if (backwards) {
        track.completedCycles = static_cast<long>(std::floor((to - track.delay) / d + kEps));
    } else if (fire && track.onComplete) {
        // Every cycle end crossed, in order, each with its own callback.
        while (track.cycles < 0 || track.completedCycles < track.cycles) {
            const double boundary = track.delay + static_cast<double>(track.completedCycles + 1) * d;
            if (boundary > to + kEps) {
                break;
            }
            // The cycle's own end value, not one recomputed from a rounded time.
            const bool backwardCycle = track.mode == CycleMode::Yoyo && track.completedCycles % 2 == 1;
            ++track.completedCycles;
            track.Write(backwardCycle ? track.start : track.end);
            track.local = boundary;
            FireCallback(track.onComplete, eventBase < 0.0 ? _eventTime : eventBase + boundary, time);
            if (_abort) {
                return false;
            }
            if (!track.TargetAlive()) {
                return true;
            }
        }
    } else {
        track.completedCycles = static_cast<long>(std::floor((to - track.delay) / d + kEps));
        if (track.cycles > 0) {
            track.completedCycles = std::min<long>(track.completedCycles, track.cycles);
        }
    }
    // Within rounding of where it stands (a completion's moment, say) it is already there: writing again
    // would undo what that completion's callback set.
    if (std::abs(to - track.local) > kEps) {
        track.WriteAt(to);
        track.local = to;
    }
    return true;
}

} // namespace bl
