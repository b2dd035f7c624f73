#include "engine/tween/TweenEngine.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Engine.h"
#include "engine/tween/EaseCurves.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace bl {
namespace {

using detail::ElementKind;
using detail::RunEntry;
using detail::SequenceElement;
using detail::SequenceSlot;
using detail::SlotState;
using detail::TweenSlot;
using detail::TweenTrack;

// Seconds within which two timeline times are the same moment; sums of durations differ by rounding.
constexpr double kEps = 1e-9;
// The per-frame path leaves a cycle's end (progress past kFastEnd) to the full update; for a cycle of at
// least kFastShortest seconds that is more than kEps plus the rounding of the single-precision progress.
constexpr float kFastEnd = 1.0f - 0x1p-20f;
constexpr double kFastShortest = 0.002;
constexpr float kNotFast = std::numeric_limits<float>::infinity();
constexpr float kMirror[2] = {0.0f, 1.0f}; // by the backwards flag

std::vector<TweenEngine*>& Registry() {
    static std::vector<TweenEngine*> engines;
    return engines;
}

int Clock(TweenTime time) {
    return time == TweenTime::Scaled ? 0 : 1;
}

double Clamp(double x, double span) {
    if (x < kEps) {
        return 0.0;
    }
    if (x > span - kEps) {
        return span;
    }
    return x;
}

// A step's local time when moving backwards: before its element's start it stays negative, so that
// an instant step there is rewound to before its moment.
double BackwardLocal(double x, double span) {
    return x < -kEps ? x : Clamp(x, span);
}

} // namespace

// Lifecycle and clocks ----------------------------------------------------------------------------------

TweenEngine::TweenEngine() : _serial(s_nextSerial++) {
    Registry().push_back(this);
    s_current = this;
    _run.reserve(1024);
    _runSlots.reserve(1024);
    _events.reserve(256);
}

TweenEngine::~TweenEngine() {
    auto& engines = Registry();
    engines.erase(std::remove(engines.begin(), engines.end(), this), engines.end());
    s_current = engines.empty() ? nullptr : engines.back();
}

TweenEngine* TweenEngine::FindBySerial(uint32_t serial) {
    if (s_current != nullptr && s_current->_serial == serial) {
        return s_current;
    }
    for (TweenEngine* engine : Registry()) {
        if (engine->_serial == serial) {
            return engine;
        }
    }
    return nullptr;
}

void TweenEngine::FollowFrameClock() {
    _followFrameClock = true;
    _prev[0] = Time::time();
    _prev[1] = Time::unscaledTime();
}

double TweenEngine::Now(TweenTime time) const {
    if (_followFrameClock) {
        return time == TweenTime::Scaled ? Time::time() : Time::unscaledTime();
    }
    return _now[Clock(time)];
}

void TweenEngine::Advance(double scaledSeconds, double realSeconds) {
    if (_followFrameClock) {
        Log::Error("tween: Advance() on an engine that follows the frame clock; ignored");
        return;
    }
    _now[0] += std::isfinite(scaledSeconds) && scaledSeconds > 0.0 ? scaledSeconds : 0.0;
    _now[1] += std::isfinite(realSeconds) && realSeconds > 0.0 ? realSeconds : 0.0;
    Update();
}

double TweenEngine::StampFor(TweenTime time) const {
    if (!_updating) {
        return Now(time);
    }
    // Started from a callback: at that callback's moment, carried over to the other clock by the
    // fraction of the frame that had passed.
    const int k = Clock(_eventKind);
    const int j = Clock(time);
    if (j == k) {
        return _eventTime;
    }
    const double span = _target[k] - _prev[k];
    const double f = span > 0.0 ? std::clamp((_eventTime - _prev[k]) / span, 0.0, 1.0) : 1.0;
    return _prev[j] + f * (_target[j] - _prev[j]);
}

int TweenEngine::ActiveTweenCount() const {
    return _liveTweens;
}
int TweenEngine::ActiveSequenceCount() const {
    return _liveSequences;
}

// Handles -----------------------------------------------------------------------------------------------

TweenHandle TweenEngine::StartTween(TweenTrack&& track) {
    const uint32_t index = _tweens.Acquire();
    TweenSlot& slot = _tweens[index];
    slot.track = std::move(track);
    slot.track.ResetPlayback();
    slot.setter = kNoSetter;
    auto* custom = std::get_if<detail::Accessor<float>>(&slot.track.accessor);
    if (!slot.track.sink && custom != nullptr && custom->set) {
        // In a pool of their own, so that the update finds them close together; the slots do not move.
        slot.setter = _setters.Acquire();
        _setters[slot.setter] = std::move(custom->set);
        struct Call {
            const std::function<void(float)>* set;
            void operator()(float v) const { (*set)(v); }
        };
        slot.track.sink = detail::FloatSink::Of(Call{&_setters[slot.setter]});
    }
    slot.stamp = StampFor(slot.track.time);
    slot.lastElapsed = 0.0;
    slot.updated = false;
    slot.state = SlotState::Active;
    slot.run = static_cast<uint32_t>(_run.size());
    _run.emplace_back();
    _runSlots.push_back(index);
    ++_liveTweens;
    return TweenHandle(_serial, TweenHandle::Kind::Tween, index, slot.generation);
}

bool TweenEngine::IsActive(const TweenHandle& h) const {
    if (h._kind == TweenHandle::Kind::Tween) {
        if (h._index >= _tweens.Capacity()) {
            return false;
        }
        const TweenSlot& slot = _tweens[h._index];
        return slot.generation == h._generation && slot.state == SlotState::Active;
    }
    if (h._kind == TweenHandle::Kind::Sequence) {
        if (h._index >= _sequences.Capacity()) {
            return false;
        }
        const SequenceSlot& slot = _sequences[h._index];
        return slot.generation == h._generation && slot.state == SlotState::Active;
    }
    return false;
}

void TweenEngine::Stop(const TweenHandle& h) {
    if (!IsActive(h)) {
        return;
    }
    const bool sequence = h._kind == TweenHandle::Kind::Sequence;
    if (sequence) {
        KillSequence(h._index);
    } else {
        KillTween(h._index);
    }
}

void TweenEngine::KillTween(uint32_t index) {
    TweenSlot& slot = _tweens[index];
    slot.state = SlotState::Dead;
    ++slot.generation;
    _run[slot.run].invDuration = kNotFast;
    --_liveTweens;
    _anyDead = true;
    if (_updating && _processing == index && !_processingSequence) {
        _abort = true;
    }
}

void TweenEngine::KillSequence(uint32_t index) {
    SequenceSlot& slot = _sequences[index];
    slot.state = SlotState::Dead;
    ++slot.generation;
    --_liveSequences;
    _anyDead = true;
    if (_updating && _processing == index && _processingSequence) {
        _abort = true;
    }
}

void TweenEngine::StopAll() {
    for (size_t i = 0; i < _run.size(); ++i) {
        const uint32_t index = _runSlots[i];
        if ((_run[i].flags & kSequence) != 0) {
            if (_sequences[index].state == SlotState::Active) {
                KillSequence(index);
            }
        } else if (_tweens[index].state == SlotState::Active) {
            KillTween(index);
        }
    }
}

void TweenEngine::FireCallback(const std::function<void()>& callback, double eventTime, TweenTime time) {
    if (!callback) {
        return;
    }
    _eventTime = eventTime;
    _eventKind = time;
    callback();
}

// The update --------------------------------------------------------------------------------------------

void TweenEngine::Update() {
    if (_updating) {
        Log::Error("tween: Update() from inside a tween callback; ignored");
        return;
    }
    _updating = true;
    _target[0] = Now(TweenTime::Scaled);
    _target[1] = Now(TweenTime::Real);
    static_assert(kBackwards == 1, "kMirror is indexed by the flag");
    // Tweens started by callbacks (or setters) join the end of the list and play in this same update.
    // Anything called out may grow the list, so no entry is held across a call.
    for (size_t i = 0; i < _run.size();) {
        for (const size_t n = _run.size(); i < n; ++i) {
            const RunEntry& e = _run[i];
            const double inCycle = _target[(e.flags & kRealTime) != 0 ? 1 : 0] - e.cycleStart;
            float p = static_cast<float>(inCycle) * e.invDuration;
            if (inCycle > kEps && p < kFastEnd) [[likely]] {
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
                    detail::FloatCalls::At(e.call)(e.context, e.start * (1.0f - w) + e.end * w);
                    continue;
                }
                TweenTrack& track = _tweens[_runSlots[i]].track;
                if (track.TargetAlive()) {
                    track.Write(track.ValueAt(w));
                    continue;
                }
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
    if (t.mode == CycleMode::Yoyo && std::fmod(cycle, 2.0) == 1.0) {
        e.flags |= kBackwards;
    }
    // A custom float with a setter and no lifetime to watch is written from here alone.
    if (t.kind == detail::TrackKind::Float && t.sink.id != detail::FloatCalls::kNone && !t.hasLifetime) {
        e.flags |= kSimple;
        e.call = t.sink.id;
        std::memcpy(e.context, t.sink.context, sizeof(e.context));
    }
}

void TweenEngine::Compact() {
    size_t kept = 0;
    for (size_t i = 0; i < _run.size(); ++i) {
        const RunEntry e = _run[i];
        const uint32_t index = _runSlots[i];
        if ((e.flags & kSequence) != 0) {
            if (_sequences[index].state == SlotState::Active) {
                _run[kept] = e;
                _runSlots[kept++] = index;
            } else {
                ReleaseSequence(index);
            }
            continue;
        }
        TweenSlot& slot = _tweens[index];
        if (slot.state == SlotState::Active) {
            slot.run = static_cast<uint32_t>(kept);
            _run[kept] = e;
            _runSlots[kept++] = index;
        } else {
            slot.track = TweenTrack{};
            slot.state = SlotState::Free;
            if (slot.setter != kNoSetter) {
                _setters[slot.setter] = nullptr;
                _setters.Release(slot.setter);
            }
            _tweens.Release(index);
        }
    }
    _run.resize(kept);
    _runSlots.resize(kept);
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

void TweenEngine::BringSteps(uint32_t node, double to, bool forward) {
    // Every step that is already playing goes to `to` before any callback at `to` runs; steps that start
    // at `to` are left to the pass, which starts them in insertion order among the callbacks. Completions
    // are left to the pass as well.
    std::vector<SequenceElement>& elements = _sequences[node].elements;
    const size_t n = elements.size();
    for (size_t k = 0; k < n; ++k) {
        SequenceElement& el = elements[forward ? k : n - 1 - k];
        if (forward && to < el.start - kEps) {
            continue;
        }
        if (el.kind == ElementKind::Step) {
            TweenTrack& t = el.track;
            if (!t.started || !t.TargetAlive()) {
                continue;
            }
            const double local =
                forward ? Clamp(to - el.start, el.span) : BackwardLocal(to - el.start, el.span);
            if (std::abs(local - t.local) <= kEps) {
                continue;
            }
            if (local < t.delay - kEps) {
                if (t.local >= t.delay) {
                    t.Write(t.start);
                }
            } else {
                t.WriteAt(local);
            }
            t.local = local;
        } else if (el.kind == ElementKind::Child) {
            SequenceSlot& child = _sequences[el.child];
            if (!child.begun || child.duration <= 0.0) {
                continue;
            }
            const double target = Clamp(to - el.start, el.span);
            const long cycle = CycleOf(child, target);
            if (cycle == CycleOf(child, child.elapsed)) {
                BringSteps(el.child,
                           TauAt(child, cycle, target - static_cast<double>(cycle) * child.duration),
                           forward);
            }
        }
    }
}

// Sequences ---------------------------------------------------------------------------------------------

void TweenEngine::UpdateSequence(uint32_t index) {
    SequenceSlot& s = _sequences[index];
    if (s.state != SlotState::Active) {
        return;
    }
    if (s.hasLifetime && s.lifetime.expired()) {
        KillSequence(index);
        return;
    }
    _processing = index;
    _processingSequence = true;
    _abort = false;
    const int k = Clock(s.time);
    const double elapsed = std::max(0.0, _target[k] - s.stamp);
    _root = RootCursor{s.stamp, s.duration, _target[k], s.ease == Ease::Linear, false, s.time};

    if (s.duration <= 0.0) {
        // Zero length: one cycle per update, the first at once.
        if (s.begun && elapsed <= s.elapsed) {
            return;
        }
        if (s.begun && s.mode == CycleMode::Restart) {
            SilentPass(index, 0.0, false);
        }
        // The first cycle happens at the start, every later one at the update's time.
        _root.linear = false;
        _root.fallback = s.begun ? _target[k] : s.stamp;
        s.begun = true;
        s.elapsed = elapsed;
        if (!Pass(index, 0.0, 0.0, true, true)) {
            return;
        }
        ++s.completed;
        FireCallback(s.onComplete, _root.fallback, s.time);
        if (_abort) {
            return;
        }
        if (s.cycles > 0 && s.completed >= s.cycles) {
            KillSequence(index);
        }
        return;
    }

    const double span =
        s.cycles < 0 ? std::numeric_limits<double>::infinity() : s.duration * static_cast<double>(s.cycles);
    const double target = elapsed >= span - kEps ? span : elapsed;
    if (!MoveNode(index, target, false, true)) {
        return;
    }
    if (target >= span && s.state == SlotState::Active) {
        KillSequence(index);
    }
}

long TweenEngine::CycleOf(const SequenceSlot& s, double e) {
    if (e <= kEps) {
        return 0;
    }
    long c = static_cast<long>(std::ceil(e / s.duration - kEps)) - 1;
    if (c < 0) {
        c = 0;
    }
    if (s.cycles > 0 && c > s.cycles - 1) {
        c = s.cycles - 1;
    }
    return c;
}

bool TweenEngine::Backwards(const SequenceSlot& s, long cycle) {
    return s.mode == CycleMode::Yoyo && cycle % 2 == 1;
}

double TweenEngine::TauAt(const SequenceSlot& s, long cycle, double u) {
    const double T = s.duration;
    u = Clamp(u, T);
    const bool back = Backwards(s, cycle);
    if (s.ease == Ease::Linear) {
        return back ? T - u : u;
    }
    const float x = static_cast<float>(back ? 1.0 - u / T : u / T);
    return std::clamp(T * static_cast<double>(Evaluate(s.ease, x)), 0.0, T);
}

void TweenEngine::SetRootCycle(long cycle) {
    const SequenceSlot& s = _sequences[_processing];
    _root.base = s.stamp + static_cast<double>(cycle) * s.duration;
    _root.backwards = Backwards(s, cycle);
}

double TweenEngine::RootTimeAt(double tau) const {
    if (!_root.linear) {
        return _root.fallback;
    }
    return _root.backwards ? _root.base + (_root.length - tau) : _root.base + tau;
}

bool TweenEngine::CompleteCycle(uint32_t node, long cycle, bool root) {
    SequenceSlot& s = _sequences[node];
    if (s.completed > cycle) {
        return true;
    }
    s.completed = cycle + 1;
    if (root) {
        _eventTime = _root.base + s.duration;
    }
    FireCallback(s.onComplete, root ? _root.base + s.duration : _eventTime, _root.time);
    return !_abort;
}

void TweenEngine::BeginCycle(uint32_t node, long cycle, bool root) {
    SequenceSlot& s = _sequences[node];
    if (root) {
        SetRootCycle(cycle);
    }
    if (s.mode == CycleMode::Restart) {
        // Replay: every step back to its first start value, the first steps winning.
        SilentPass(node, 0.0, false);
        s.tau = 0.0;
    }
}

bool TweenEngine::MoveNode(uint32_t node, double target, bool silent, bool root) {
    SequenceSlot& s = _sequences[node];
    const double T = s.duration;
    if (T <= 0.0) {
        // A nested sequence of zero length plays all its cycles the moment it is reached.
        if (target <= 0.0 && s.begun && silent) {
            SilentPass(node, 0.0, false);
            s.begun = false;
            s.completed = 0;
            return true;
        }
        if (s.begun) {
            return true;
        }
        s.begun = true;
        if (silent) {
            SilentPass(node, 0.0, true);
            return true;
        }
        const long cycles = std::max(1, s.cycles);
        for (long c = 0; c < cycles; ++c) {
            if (c > 0 && s.mode == CycleMode::Restart) {
                SilentPass(node, 0.0, false);
            }
            if (!Pass(node, 0.0, 0.0, true, false) || !CompleteCycle(node, c, false)) {
                return false;
            }
        }
        return true;
    }

    if (!s.begun) {
        if (target < s.elapsed) {
            return true;
        }
        s.begun = true;
        s.elapsed = 0.0;
        s.tau = 0.0;
        s.completed = 0;
        if (root) {
            SetRootCycle(0);
        }
        if (silent) {
            SilentPass(node, 0.0, true);
        } else if (!Pass(node, 0.0, 0.0, true, root)) {
            return false;
        }
    }
    if (target == s.elapsed) {
        return true;
    }

    long c = CycleOf(s, s.elapsed);
    const long last = CycleOf(s, target);
    if (target > s.elapsed) {
        while (c < last) {
            if (!Move(node, s.tau, Backwards(s, c) ? 0.0 : T, silent, root)) {
                return false;
            }
            s.elapsed = static_cast<double>(c + 1) * T;
            if (!silent && !CompleteCycle(node, c, root)) {
                return false;
            }
            ++c;
            // Whole cycles in which nothing can be observed are skipped (keeping the yoyo's parity).
            if (!s.hasCallbacks && !s.onComplete && last - c > 2) {
                long skip = last - c - 1;
                if (s.mode == CycleMode::Yoyo && skip % 2 == 1) {
                    --skip;
                }
                c += skip;
                s.completed = c;
                s.elapsed = static_cast<double>(c) * T;
            }
            BeginCycle(node, c, root);
            if (s.mode == CycleMode::Restart && !silent && !Pass(node, 0.0, 0.0, true, root)) {
                return false;
            }
        }
        if (!Move(node, s.tau, TauAt(s, last, target - static_cast<double>(last) * T), silent, root)) {
            return false;
        }
        s.elapsed = target;
        // A cycle that ends exactly here completes now.
        if (!silent && target >= static_cast<double>(last + 1) * T - kEps &&
            !CompleteCycle(node, last, root)) {
            return false;
        }
        return true;
    }

    // Backwards (a nested sequence inside a yoyo or a rewind).
    while (c > last) {
        if (!Move(node, s.tau, Backwards(s, c) ? T : 0.0, silent, root)) {
            return false;
        }
        --c;
        if (s.mode == CycleMode::Restart) {
            SilentPass(node, T, true);
        }
        s.elapsed = static_cast<double>(c + 1) * T;
    }
    if (!Move(node, s.tau, TauAt(s, last, target - static_cast<double>(last) * T), silent, root)) {
        return false;
    }
    s.elapsed = target;
    s.completed = std::min<long>(s.completed, static_cast<long>(std::floor(target / T + kEps)));
    if (silent && target <= 0.0) {
        // Rewound to its very start: the next pass replays it from the beginning.
        s.begun = false;
        s.completed = 0;
    }
    return true;
}

bool TweenEngine::Move(uint32_t node, double from, double to, bool silent, bool root) {
    if (silent) {
        SilentPass(node, to, to >= from);
        return true;
    }
    return TimelineMove(node, from, to, root);
}

bool TweenEngine::TimelineMove(uint32_t node, double from, double to, bool root) {
    if (from == to) {
        return true;
    }
    const bool forward = to > from;
    const size_t base = _events.size();
    CollectEvents(node, std::min(from, to), std::max(from, to), 0.0, 1.0);
    _events.push_back(to);
    if (forward) {
        std::sort(_events.begin() + static_cast<std::ptrdiff_t>(base), _events.end());
    } else {
        std::sort(_events.begin() + static_cast<std::ptrdiff_t>(base), _events.end(), std::greater<>());
    }
    const size_t end = _events.size();
    double cur = from;
    bool alive = true;
    for (size_t i = base; i < end && alive; ++i) {
        const double te = _events[i];
        const bool ahead = forward ? te > cur + kEps : te < cur - kEps;
        const bool before = forward ? te < to - kEps : te > to + kEps;
        if (ahead && before) {
            alive = Pass(node, cur, te, false, root);
            cur = te;
        }
    }
    if (alive) {
        alive = Pass(node, cur, to, false, root);
    }
    _events.resize(base);
    _sequences[node].tau = to;
    return alive;
}

void TweenEngine::CollectEvents(uint32_t node, double lo, double hi, double offset, double sign) {
    // Times are written in the caller's timeline: offset + sign * (time in this node).
    const SequenceSlot& s = _sequences[node];
    const double xlo = sign > 0.0 ? lo - offset : offset - hi;
    const double xhi = sign > 0.0 ? hi - offset : offset - lo;
    auto add = [&](double x) {
        if (x >= xlo - kEps && x <= xhi + kEps) {
            _events.push_back(offset + sign * x);
        }
    };
    for (const SequenceElement& el : s.elements) {
        if (el.start > xhi + kEps || el.start + el.span < xlo - kEps) {
            continue;
        }
        add(el.start);
        add(el.start + el.span);
        if (el.kind == ElementKind::Step) {
            const TweenTrack& t = el.track;
            add(el.start + t.delay);
            if (t.onComplete && t.duration > 0.0) {
                const long first =
                    std::max<long>(1, static_cast<long>(std::floor((xlo - el.start - t.delay) / t.duration)));
                const long cycles = std::max(1, t.cycles);
                for (long j = first; j <= cycles; ++j) {
                    const double x = el.start + t.delay + static_cast<double>(j) * t.duration;
                    if (x > xhi + kEps) {
                        break;
                    }
                    add(x);
                }
            }
        } else if (el.kind == ElementKind::Child) {
            const SequenceSlot& child = _sequences[el.child];
            const double T = child.duration;
            if (T <= 0.0 || child.ease != Ease::Linear) {
                continue;
            }
            const long cycles = std::max(1, child.cycles);
            const long firstCycle =
                std::max<long>(0, static_cast<long>(std::floor((xlo - el.start) / T)) - 1);
            for (long c = firstCycle; c < cycles; ++c) {
                const double cycleStart = el.start + static_cast<double>(c) * T;
                if (cycleStart > xhi + kEps) {
                    break;
                }
                add(cycleStart);
                if (Backwards(child, c)) {
                    CollectEvents(el.child, lo, hi, offset + sign * (cycleStart + T), -sign);
                } else {
                    CollectEvents(el.child, lo, hi, offset + sign * cycleStart, sign);
                }
            }
        }
    }
}

bool TweenEngine::Pass(uint32_t node, double from, double to, bool inclusive, bool root) {
    if (root) {
        _eventTime = RootTimeAt(to);
        _eventKind = _root.time;
    }
    BringSteps(node, to, to >= from);
    std::vector<SequenceElement>& elements = _sequences[node].elements;
    const size_t n = elements.size();
    if (to >= from) {
        for (size_t i = 0; i < n; ++i) {
            SequenceElement& el = elements[i];
            if (to < el.start - kEps) {
                continue;
            }
            switch (el.kind) {
            case ElementKind::Step:
                if (!TrackTo(el.track, Clamp(to - el.start, el.span), true, -1.0, _root.time)) {
                    return false;
                }
                break;
            case ElementKind::Callback:
                if (from < el.start - kEps || (inclusive && from <= el.start + kEps)) {
                    FireCallback(el.callback, _eventTime, _eventKind);
                    if (_abort) {
                        return false;
                    }
                }
                break;
            case ElementKind::Delay:
                break;
            case ElementKind::Child:
                if (!MoveNode(el.child, Clamp(to - el.start, el.span), false, false)) {
                    return false;
                }
                break;
            }
        }
        return !_abort;
    }
    for (size_t i = n; i-- > 0;) {
        SequenceElement& el = elements[i];
        switch (el.kind) {
        case ElementKind::Step:
            if (el.track.started &&
                !TrackTo(el.track, BackwardLocal(to - el.start, el.span), false, -1.0, _root.time, true)) {
                return false;
            }
            break;
        case ElementKind::Callback:
            if (el.start < from - kEps && el.start >= to - kEps) {
                FireCallback(el.callback, _eventTime, _eventKind);
                if (_abort) {
                    return false;
                }
            }
            break;
        case ElementKind::Delay:
            break;
        case ElementKind::Child:
            if (_sequences[el.child].begun &&
                !MoveNode(el.child, Clamp(to - el.start, el.span), false, false)) {
                return false;
            }
            break;
        }
    }
    return !_abort;
}

void TweenEngine::SilentPass(uint32_t node, double to, bool forward) {
    std::vector<SequenceElement>& elements = _sequences[node].elements;
    const size_t n = elements.size();
    for (size_t k = 0; k < n; ++k) {
        SequenceElement& el = elements[forward ? k : n - 1 - k];
        if (el.kind == ElementKind::Step) {
            if (el.track.started || (forward && to >= el.start - kEps)) {
                TrackTo(el.track,
                        forward ? Clamp(to - el.start, el.span) : BackwardLocal(to - el.start, el.span),
                        false, -1.0, _root.time, !forward);
            }
        } else if (el.kind == ElementKind::Child) {
            if (_sequences[el.child].begun || (forward && to >= el.start - kEps)) {
                MoveNode(el.child, Clamp(to - el.start, el.span), true, false);
            }
        }
    }
    _sequences[node].tau = to;
}

// Builders ----------------------------------------------------------------------------------------------

uint32_t TweenEngine::CreateSequence() {
    const uint32_t index = _sequences.Acquire();
    SequenceSlot& s = _sequences[index];
    s.elements.clear();
    s.onComplete = nullptr;
    s.lifetime.reset();
    s.hasLifetime = false;
    s.duration = 0.0;
    s.lastStart = 0.0;
    s.cycles = 1;
    s.mode = CycleMode::Restart;
    s.ease = Ease::Linear;
    s.time = TweenTime::Scaled;
    s.hasCallbacks = false;
    s.stamp = 0.0;
    s.elapsed = 0.0;
    s.tau = 0.0;
    s.completed = 0;
    s.begun = false;
    s.state = SlotState::Building;
    return index;
}

SequenceSlot* TweenEngine::Building(uint32_t index) {
    if (index >= _sequences.Capacity() || _sequences[index].state != SlotState::Building) {
        return nullptr;
    }
    return &_sequences[index];
}

void TweenEngine::AddStep(uint32_t sequence, TweenTrack&& track, bool grouped) {
    SequenceSlot* s = Building(sequence);
    if (s == nullptr) {
        return;
    }
    if (track.cycles < 0) {
        Log::Warning("tween: an endless step inside a sequence plays one cycle");
        track.cycles = 1;
    }
    track.ResetPlayback();
    s->hasCallbacks = s->hasCallbacks || static_cast<bool>(track.onComplete);
    // The element's slot in the vector keeps its old capacity-owning members; assign in place.
    s->elements.emplace_back();
    SequenceElement& el = s->elements.back();
    el.kind = ElementKind::Step;
    el.span = track.Span();
    el.track = std::move(track);
    el.callback = nullptr;
    el.start = grouped ? s->lastStart : s->duration;
    s->lastStart = el.start;
    s->duration = std::max(s->duration, el.start + el.span);
}

void TweenEngine::AddChild(uint32_t sequence, uint32_t child, bool grouped) {
    SequenceSlot* s = Building(sequence);
    SequenceSlot* c = Building(child);
    if (s == nullptr || c == nullptr || sequence == child) {
        return;
    }
    if (c->cycles < 0) {
        Log::Warning("tween: an endless sequence inside a sequence plays one cycle");
        c->cycles = 1;
    }
    c->state = SlotState::Nested;
    s->hasCallbacks = s->hasCallbacks || c->hasCallbacks || static_cast<bool>(c->onComplete);
    s->elements.emplace_back();
    SequenceElement& el = s->elements.back();
    el.kind = ElementKind::Child;
    el.child = child;
    el.span = c->duration * static_cast<double>(c->cycles);
    el.callback = nullptr;
    el.start = grouped ? s->lastStart : s->duration;
    s->lastStart = el.start;
    s->duration = std::max(s->duration, el.start + el.span);
}

void TweenEngine::AddCallback(uint32_t sequence, std::function<void()>&& callback) {
    SequenceSlot* s = Building(sequence);
    if (s == nullptr) {
        return;
    }
    s->hasCallbacks = true;
    s->elements.emplace_back();
    SequenceElement& el = s->elements.back();
    el.kind = ElementKind::Callback;
    el.span = 0.0;
    el.callback = std::move(callback);
    el.start = s->duration;
    s->lastStart = el.start;
}

void TweenEngine::AddDelay(uint32_t sequence, double seconds) {
    SequenceSlot* s = Building(sequence);
    if (s == nullptr) {
        return;
    }
    s->elements.emplace_back();
    SequenceElement& el = s->elements.back();
    el.kind = ElementKind::Delay;
    el.span = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
    el.callback = nullptr;
    el.start = s->duration;
    s->lastStart = el.start;
    s->duration += el.span;
}

TweenHandle TweenEngine::StartSequence(uint32_t sequence) {
    SequenceSlot* s = Building(sequence);
    if (s == nullptr) {
        return {};
    }
    s->state = SlotState::Active;
    s->stamp = StampFor(s->time);
    s->elapsed = 0.0;
    s->tau = 0.0;
    s->completed = 0;
    s->begun = false;
    _run.emplace_back().flags = kSequence;
    _runSlots.push_back(sequence);
    ++_liveSequences;
    return TweenHandle(_serial, TweenHandle::Kind::Sequence, sequence, s->generation);
}

void TweenEngine::DiscardSequence(uint32_t sequence) {
    if (Building(sequence) != nullptr) {
        ReleaseSequence(sequence);
    }
}

void TweenEngine::ReleaseSequence(uint32_t sequence) {
    SequenceSlot& s = _sequences[sequence];
    for (SequenceElement& el : s.elements) {
        if (el.kind == ElementKind::Child) {
            ReleaseSequence(el.child);
        }
    }
    s.elements.clear();
    s.onComplete = nullptr;
    s.lifetime.reset();
    if (s.state != SlotState::Dead) {
        ++s.generation;
    }
    s.state = SlotState::Free;
    _sequences.Release(sequence);
}

void InstallTweens(Engine& engine) {
    auto tweens = std::make_shared<TweenEngine>();
    tweens->FollowFrameClock();
    engine.AddSystem(FramePhase::Tweens, [tweens] { tweens->Update(); });
}

} // namespace bl
