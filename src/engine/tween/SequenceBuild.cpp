/*
 * Builds sequences inside the engine's pool and hands them over to playback. A slot is taken in
 * state Building, grows by appended elements, and then becomes either Active through StartSequence
 * or Nested through AddChild. Building() is the gate for these changes: it yields null for a slot
 * in another state, so a timeline is fixed once started or nested. Two running values place the
 * elements: duration, where chained ones start, and lastStart, where grouped ones do.
 */
#include "engine/core/Log.h"
#include "engine/tween/TweenEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace bl {

using detail::ElementKind;
using detail::SequenceElement;
using detail::SequenceSlot;
using detail::SlotState;
using detail::TweenTrack;

// Slots are reused, so playback and build fields are reset here. The generation is left alone,
// because handles carry it to tell this use of the slot from earlier ones.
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

// Places the step and extends the timeline. Chaining 1 s, grouping 2 s and chaining 0.5 s gives
// starts 0, 0 and 2, with the duration going 1, 2, 2.5.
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
    // MoveNode skips whole cycles when this flag is unset, so a step's completion callback has to
    // raise it.
    s->hasCallbacks = s->hasCallbacks || static_cast<bool>(track.onComplete);
    // The element's slot in the vector keeps its old capacity-owning members; assign in place.
    s->elements.emplace_back();
    SequenceElement& el = s->elements.back();
    el.kind = ElementKind::Step;
    // Read before the track is moved from, and after its cycle count has been made finite.
    el.span = track.Span();
    el.track = std::move(track);
    el.callback = nullptr;
    el.start = grouped ? s->lastStart : s->duration;
    s->lastStart = el.start;
    // A grouped step may end before what is already there, so the duration must not shrink to its
    // end.
    s->duration = std::max(s->duration, el.start + el.span);
}

void TweenEngine::AddChild(uint32_t sequence, uint32_t child, bool grouped) {
    SequenceSlot* s = Building(sequence);
    SequenceSlot* c = Building(child);
    // A sequence nested in itself would make the recursive release and playback run without end.
    if (s == nullptr || c == nullptr || sequence == child) {
        return;
    }
    if (c->cycles < 0) {
        Log::Warning("tween: an endless sequence inside a sequence plays one cycle");
        c->cycles = 1;
    }
    // From here Building() refuses the child, so the span computed below stays right.
    c->state = SlotState::Nested;
    s->hasCallbacks = s->hasCallbacks || c->hasCallbacks || static_cast<bool>(c->onComplete);
    s->elements.emplace_back();
    SequenceElement& el = s->elements.back();
    el.kind = ElementKind::Child;
    el.child = child;
    // Covers all the child's cycles: 3 cycles of 2 s take 6 s in the parent.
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
    // A following Group starts with the callback, while the duration stays as it was.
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
    // NaN and infinity count as 0 as well; they would spoil the start of everything added later.
    el.span = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
    el.callback = nullptr;
    el.start = s->duration;
    s->lastStart = el.start;
    s->duration += el.span;
}

// Nothing plays here; the first update does that. The stamp is the clock time of position 0:
// started at 100 with 2.5 s played, it is 97.5, so that update already sees at least 2.5 s
// elapsed.
TweenHandle TweenEngine::StartSequence(uint32_t sequence, double playedSeconds) {
    SequenceSlot* s = Building(sequence);
    if (s == nullptr) {
        return {};
    }
    s->state = SlotState::Active;
    s->stamp = StampFor(s->time) - std::max(playedSeconds, 0.0);
    s->elapsed = 0.0;
    s->tau = 0.0;
    s->completed = 0;
    s->begun = false;
    // The three arrays each gain one entry for the new sequence.
    _run.emplace_back().flags = kSequence;
    _runSlots.push_back(sequence);
    _clocks.emplace_back();
    ++_liveSequences;
    return TweenHandle(_serial, TweenHandle::Kind::Sequence, sequence, s->generation);
}

// A slot already started or nested is left alone, as its builder no longer owns it.
void TweenEngine::DiscardSequence(uint32_t sequence) {
    if (Building(sequence) != nullptr) {
        ReleaseSequence(sequence);
    }
}

// Frees nested sequences first, while the elements still name their slots. Raising the generation
// makes handles to this use of the slot differ from the next one's.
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

} // namespace bl
