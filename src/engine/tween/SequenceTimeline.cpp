/*
 * Plays running sequences: an update turns clock time into elapsed time, then into a cycle and a
 * position (tau) on its timeline. UpdateSequence drives the root, MoveNode walks a node across its
 * cycles, TimelineMove cuts each stretch at event times, and Pass applies one piece to the
 * elements, going back into MoveNode for nested sequences. The root's clock mapping in _root and
 * the current _eventTime are shared by all levels. Once _abort is set, false travels up and the
 * walk stops. SilentPass repositions elements without running callback elements.
 */
#include "engine/tween/TweenEngine.h"
#include "engine/tween/TweenTiming.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace bl {

using detail::BackwardLocal;
using detail::Clamp;
using detail::Clock;
using detail::ElementKind;
using detail::kEps;
using detail::SequenceElement;
using detail::SequenceSlot;
using detail::SlotState;
using detail::TweenTrack;

// Pass calls this before it visits the elements, so that callbacks see running steps at the same
// moment. Going back, for example, a callback at 1 is visited before an earlier step that runs
// from 0 to 2, and would otherwise see that step's old value.
void TweenEngine::BringSteps(uint32_t node, double to, bool forward) {
    // Every step that is already playing goes to `to` before any callback at `to` runs; steps that start
    // at `to` are left to the pass, which starts them in insertion order among the callbacks. Completions
    // are left to the pass as well.
    std::vector<SequenceElement>& elements = _sequences[node].elements;
    const size_t n = elements.size();
    for (size_t k = 0; k < n; ++k) {
        // Backwards, the list is read from its end, so where two steps write the same target the
        // one added first writes last.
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
                // Going back into the delay writes the start value once, as the boundary is
                // crossed; a step still waiting writes nothing.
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
            // A child that has to cross into another cycle is left to MoveNode, which handles the
            // completion and restart in between.
            if (cycle == CycleOf(child, child.elapsed)) {
                BringSteps(el.child,
                           TauAt(child, cycle, target - static_cast<double>(cycle) * child.duration),
                           forward);
            }
        }
    }
}

// Brings one active root sequence to the engine's current clock time. An expired lifetime ends it
// before anything is played or written.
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
    // Cleared for each sequence, so that an abort in the previous one does not stop this one.
    _abort = false;
    const int k = Clock(s.time);
    const double elapsed = std::max(0.0, _target[k] - s.stamp);
    // Starts out as a forward cycle from the stamp. Under a non-linear ease tau is no longer a
    // plain offset from clock time, so events then take the update's time.
    _root = RootCursor{s.stamp, s.duration, _target[k], s.ease == Ease::Linear, false, s.time};

    if (s.duration <= 0.0) {
        // Zero length: one cycle per update, the first at once.
        if (s.begun && elapsed <= s.elapsed) {
            // Another cycle needs the clock to have moved on: three cycles take three updates at
            // rising times.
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
    // Snapping to the span lets a time that is short by rounding still finish. It also caps a late
    // update: 2 cycles of 1.5 s with 10 s elapsed go to 3.
    const double target = elapsed >= span - kEps ? span : elapsed;
    if (!MoveNode(index, target, false, true)) {
        return;
    }
    // Callbacks have run since the first check, so the state is looked at again before the
    // sequence is ended.
    if (target >= span && s.state == SlotState::Active) {
        KillSequence(index);
    }
}

// A time exactly on a boundary belongs to the cycle that ends there: with duration 1, 2.0 gives
// cycle 1 and 2.5 gives cycle 2. This lets a cycle reach its full end before the next begins. The
// result is held within 0 and the last cycle. The duration must be above 0.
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

// Yoyo starts forwards: cycles 0 and 2 run forwards, 1 and 3 backwards.
bool TweenEngine::Backwards(const SequenceSlot& s, long cycle) {
    return s.mode == CycleMode::Yoyo && cycle % 2 == 1;
}

// Maps time u within a cycle to a timeline position. With T = 4 and u = 1, a backward linear cycle
// gives 3; with InQuad the progress is 0.75, its weight 0.5625 and the position 2.25. T must be
// above 0, so zero-length nodes are dealt with before this is called.
double TweenEngine::TauAt(const SequenceSlot& s, long cycle, double u) {
    const double T = s.duration;
    u = Clamp(u, T);
    const bool back = Backwards(s, cycle);
    if (s.ease == Ease::Linear) {
        return back ? T - u : u;
    }
    const float x = static_cast<float>(back ? 1.0 - u / T : u / T);
    // Back and elastic eases overshoot, and the timeline has nothing outside 0 to T, so the
    // position rests at the edge meanwhile.
    return std::clamp(T * static_cast<double>(Evaluate(s.ease, x)), 0.0, T);
}

// Sets the clock time at which the cycle began: stamp 10, duration 2 and cycle 3 give 16.
// RootTimeAt depends on it, so it has to change before the cycle's first pass.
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

// Reports a cycle once. A target exactly on a boundary completes the cycle at once, and the next
// forward move starts from that same cycle again; the check on completed stops a second report.
bool TweenEngine::CompleteCycle(uint32_t node, long cycle, bool root) {
    SequenceSlot& s = _sequences[node];
    if (s.completed > cycle) {
        return true;
    }
    // Counted before the callback runs, so the callback finds the cycle already marked complete.
    s.completed = cycle + 1;
    if (root) {
        // A root cycle is dated by its exact end, not by the update that noticed it. A nested one
        // uses the time of the pass it runs in.
        _eventTime = _root.base + s.duration;
    }
    FireCallback(s.onComplete, root ? _root.base + s.duration : _eventTime, _root.time);
    return !_abort;
}

// Yoyo needs no rewind here, because its next cycle sets out from the tau where the last one
// ended.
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

// Moves a node from its stored elapsed time to target, cycle by cycle, and returns false when
// playback was aborted. With duration 1, going from 0.5 to 2.25 in Restart mode plays 0.5 to 1,
// then 0 to 1, then 0 to 0.25; in Yoyo mode it plays 0.5 to 1, 1 to 0 and 0 to 0.25. A silent move
// reports no completions.
bool TweenEngine::MoveNode(uint32_t node, double target, bool silent, bool root) {
    SequenceSlot& s = _sequences[node];
    const double T = s.duration;
    if (T <= 0.0) {
        // A nested sequence of zero length plays all its cycles the moment it is reached.
        if (target <= 0.0 && s.begun && silent) {
            SilentPass(node, 0.0, false);
            // Clearing begun lets the node play again the next time it is reached.
            s.begun = false;
            s.completed = 0;
            return true;
        }
        // All cycles were played when it was first reached, so later visits have nothing to do.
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
            // The inclusive pass at 0 runs callbacks placed at the very start, which an ordinary
            // pass leaves out because its range excludes the point it sets out from.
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
            // Set before the completion is reported, so the stored time matches the boundary if a
            // callback stops the walk.
            s.elapsed = static_cast<double>(c + 1) * T;
            if (!silent && !CompleteCycle(node, c, root)) {
                return false;
            }
            ++c;
            // Whole cycles in which nothing can be observed are skipped (keeping the yoyo's parity).
            if (!s.hasCallbacks && !s.onComplete && last - c > 2) {
                // The last cycle before the target's is still played. With c = 4 and last = 10 the
                // skip is 5, leading to 9; a yoyo takes 4 and goes to 8, so the direction and the
                // current tau still fit.
                long skip = last - c - 1;
                if (s.mode == CycleMode::Yoyo && skip % 2 == 1) {
                    --skip;
                }
                c += skip;
                s.completed = c;
                s.elapsed = static_cast<double>(c) * T;
            }
            BeginCycle(node, c, root);
            // Restart jumps back to 0, so callbacks there are due again. A yoyo arrives at 0 by
            // playing and has run them on the way.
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
        // The start of a cycle lies at T when that cycle runs backwards.
        if (!Move(node, s.tau, Backwards(s, c) ? T : 0.0, silent, root)) {
            return false;
        }
        --c;
        if (s.mode == CycleMode::Restart) {
            // The earlier cycle is entered at its end, so the elements are put into their end
            // state before playing back from there.
            SilentPass(node, T, true);
        }
        s.elapsed = static_cast<double>(c + 1) * T;
    }
    if (!Move(node, s.tau, TauAt(s, last, target - static_cast<double>(last) * T), silent, root)) {
        return false;
    }
    s.elapsed = target;
    // Lowered so that cycles undone here report again when replayed: with T = 1, target 1.5 and
    // completed 3 it becomes 1.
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

// Splits the way from one tau to another at each event in between, then passes to the end. With
// events at 1 and 2, going from 0 to 2.5 makes the passes 0 to 1, 1 to 2 and 2 to 2.5. Without the
// cuts, a callback at 1 would see steps already at 2.5.
bool TweenEngine::TimelineMove(uint32_t node, double from, double to, bool root) {
    if (from == to) {
        return true;
    }
    const bool forward = to > from;
    // _events serves as a stack: nested sequences reached through Pass add their own times above
    // this range and cut them off again. Entries are read by index, since such growth may move the
    // storage.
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
        // Times within kEps of the current point or the goal get no pass of their own, which also
        // merges duplicates.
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

// Gathers the times where something starts, ends or completes within lo to hi, going down into
// nested cycles. A backward child cycle from 3 to 5 is entered with offset 5 and sign -1, so child
// time 0.5 becomes 4.5, and the window 4 to 5 becomes 0 to 1 in the child.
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
            // Cycle ends inside a step need a stop only if there is a completion callback to run
            // at that time.
            if (t.onComplete && t.duration > 0.0) {
                // Jumps close to the window instead of counting from 1: with cycles of 0.5, no
                // delay and the window starting 10 after the step, the loop begins at j = 20.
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
            // An eased child does not map to this timeline by an offset and sign, so its inner
            // events are left out. Its start and end were added above.
            if (T <= 0.0 || child.ease != Ease::Linear) {
                continue;
            }
            const long cycles = std::max(1, child.cycles);
            // Begins one cycle early to allow for rounding at a boundary; add drops what lies
            // outside the window.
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

// Applies one stretch without inner events. Forwards a callback runs if it lies after from and up
// to to; backwards, from to down to but not including from. A callback at 1 thus runs in the pass
// 0 to 1 and not in 1 to 2, and again in 2 to 1 but not in 1 to 0. The inclusive flag adds the
// starting point for the first pass of a cycle.
bool TweenEngine::Pass(uint32_t node, double from, double to, bool inclusive, bool root) {
    if (root) {
        // Set by the root alone; nested passes run their callbacks at the time the root has set.
        _eventTime = RootTimeAt(to);
        _eventKind = _root.time;
    }
    // Must come before the loops, as the callbacks in them may read what the steps write.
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
                // Steps that have ended are visited too; the clamp holds them at their full span.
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
    // Reverse order undoes later elements first. The decrement sits in the test because the index
    // is unsigned and could not go below 0.
    for (size_t i = n; i-- > 0;) {
        SequenceElement& el = elements[i];
        switch (el.kind) {
        case ElementKind::Step:
            // A step not yet started has not been played, so there is nothing to take back.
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

// Puts a node's elements at a position without splitting at events, for rewinds and jumps.
// Callback elements are passed over, and nested sequences move silently too. Going forwards it
// also starts elements that the position has reached; going backwards it touches only those
// already begun.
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
                // The result can be dropped, since a silent move returns true on all its paths.
                MoveNode(el.child, Clamp(to - el.start, el.span), true, false);
            }
        }
    }
    // Keeps the stored position in line, because MoveNode sets out from tau on its next move.
    _sequences[node].tau = to;
}

} // namespace bl
