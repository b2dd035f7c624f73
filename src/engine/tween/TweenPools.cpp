/*
 * Starts, looks up, stops and reclaims the tweens and sequences being played. Slots live in pools
 * and are reached through handles that pair an index with a generation, while _run, _runSlots and
 * _clocks are parallel lists in start order. Stopping only marks a slot dead and raises its
 * generation, so handles go stale at once but list positions hold still under a running update.
 * Compact, called by Update after its loop, drops the dead entries and returns their slots.
 */
#include "engine/tween/TweenEngine.h"
#include "engine/tween/TweenTiming.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <variant>

namespace bl {

using detail::kNotFast;
using detail::RunEntry;
using detail::SequenceSlot;
using detail::SlotState;
using detail::TweenSlot;
using detail::TweenTrack;

TweenHandle TweenEngine::StartTween(TweenTrack&& track) {
    const uint32_t index = _tweens.Acquire();
    TweenSlot& slot = _tweens[index];
    slot.track = std::move(track);
    slot.track.ResetPlayback();
    slot.setter = kNoSetter;
    auto* custom = std::get_if<detail::Accessor<float>>(&slot.track.accessor);
    // A track that already has a sink keeps it. Otherwise the setter is moved out of the accessor,
    // and from then on only the sink can write the value.
    if (!slot.track.sink && custom != nullptr && custom->set) {
        // In a pool of their own, so that the update finds them close together; the slots do not move.
        slot.setter = _setters.Acquire();
        _setters[slot.setter] = std::move(custom->set);
        struct Call {
            const std::function<void(float)>* set;
            void operator()(float v) const { (*set)(v); }
        };
        // The sink holds a pointer to the pooled function, not a copy, so the pool entry has to
        // outlive the track.
        slot.track.sink = detail::FloatSink::Of(Call{&_setters[slot.setter]});
    }
    slot.stamp = StampFor(slot.track.time);
    slot.lastElapsed = 0.0;
    slot.updated = false;
    slot.state = SlotState::Active;
    // The three lists are extended together and share this position. KillTween and Refresh find
    // the entry through it, so it must follow every move of the entry.
    slot.run = static_cast<uint32_t>(_run.size());
    _run.emplace_back();
    _runSlots.push_back(index);
    _clocks.emplace_back();
    ++_liveTweens;
    return TweenHandle(_serial, TweenHandle::Kind::Tween, index, slot.generation);
}

double TweenEngine::PlayedSeconds(const TweenHandle& h) const {
    if (!IsActive(h) || h._kind != TweenHandle::Kind::Sequence) {
        return 0.0;
    }
    const SequenceSlot& slot = _sequences[h._index];
    // The clamp keeps a stamp ahead of the clock from giving negative time: stamp 5.0 at time 4.8
    // gives 0, at 6.5 it gives 1.5.
    return std::max(Now(slot.time) - slot.stamp, 0.0);
}

bool TweenEngine::IsActive(const TweenHandle& h) const {
    if (h._kind == TweenHandle::Kind::Tween) {
        if (h._index >= _tweens.Capacity()) {
            return false;
        }
        const TweenSlot& slot = _tweens[h._index];
        // A handle of generation 3 fails here once its tween is killed, because the slot is then
        // at 4, even if another tween has reused it.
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
    // Infinite progress fails the per-frame test and cleared flags rule out NextCycle, so the
    // entry falls through to UpdateTween, which returns on a dead slot.
    _run[slot.run].invDuration = kNotFast;
    _run[slot.run].flags = 0;
    --_liveTweens;
    _anyDead = true;
    // A callback may stop the very tween that is calling it; _abort then tells UpdateTween and
    // TrackTo to leave. Tween and sequence indices come from separate pools and can be equal,
    // hence the second flag.
    if (_updating && _processing == index && !_processingSequence) {
        _abort = true;
    }
}

void TweenEngine::KillSequence(uint32_t index) {
    SequenceSlot& slot = _sequences[index];
    // The run entry keeps its flags, since StopAll and Compact need kSequence to pick the right
    // pool for the index.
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
            // Dead entries stay listed until Compact; killing one again would lower the live count
            // twice.
            if (_sequences[index].state == SlotState::Active) {
                KillSequence(index);
            }
        } else if (_tweens[index].state == SlotState::Active) {
            KillTween(index);
        }
    }
}

void TweenEngine::Compact() {
    size_t kept = 0;
    for (size_t i = 0; i < _run.size(); ++i) {
        const RunEntry e = _run[i];
        const uint32_t index = _runSlots[i];
        if ((e.flags & kSequence) != 0) {
            if (_sequences[index].state == SlotState::Active) {
                // kept never passes i, so entries slide down in order without overwriting unread
                // ones: with the middle of three dead, the third moves from 2 to 1.
                _run[kept] = e;
                _clocks[kept] = _clocks[i];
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
            _clocks[kept] = _clocks[i];
            _runSlots[kept++] = index;
        } else {
            // The track goes before its pooled setter, because its sink may still point there.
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
    _clocks.resize(kept);
}

} // namespace bl
