/*
 * Implements the builder as a thin owner of one slot in an engine's sequence pool. The object
 * holds the engine pointer, the engine's serial and the slot index; the timeline itself lives in
 * the slot. Calls go through LiveEngine first and do nothing when it returns null. Ownership of
 * the slot ends by clearing _engine, which happens on a move, on nesting into a parent and on
 * start; otherwise the destructor hands the slot back.
 */
#include "engine/tween/Sequence.h"

#include "engine/core/Log.h"
#include "engine/tween/TweenEngine.h"

#include <cmath>

namespace bl {

Sequence Sequence::Create() {
    TweenEngine* engine = TweenEngine::Current();
    if (engine == nullptr) {
        Log::Error("tween: Sequence::Create() without a tween engine; the sequence will not play");
        return {};
    }
    return Sequence(engine, engine->serial(), engine->CreateSequence());
}

Sequence::~Sequence() {
    Release();
}

// The source loses its engine pointer, so its destructor leaves the slot to the new owner.
Sequence::Sequence(Sequence&& other) noexcept
    : _engine(other._engine), _serial(other._serial), _index(other._index) {
    other._engine = nullptr;
}

// The slot held so far is discarded before the other one is taken over. Without the self check,
// Release would give up the very slot being assigned.
Sequence& Sequence::operator=(Sequence&& other) noexcept {
    if (this != &other) {
        Release();
        _engine = other._engine;
        _serial = other._serial;
        _index = other._index;
        other._engine = nullptr;
    }
    return *this;
}

// The stored pointer is compared but not dereferenced, as it may dangle. The serial finds the
// engine, and the pointer must then match.
TweenEngine* Sequence::LiveEngine() const {
    if (_engine == nullptr) {
        return nullptr;
    }
    // The builder's engine may be gone (a test's engine, a torn-down frame loop).
    TweenEngine* engine = TweenEngine::FindBySerial(_serial);
    return engine == _engine ? engine : nullptr;
}

// Can be called repeatedly: after the first call _engine is null and nothing more is discarded.
void Sequence::Release() {
    if (TweenEngine* engine = LiveEngine()) {
        engine->DiscardSequence(_index);
    }
    _engine = nullptr;
}

Sequence& Sequence::Chain(TweenBuilder step) & {
    if (TweenEngine* engine = LiveEngine()) {
        engine->AddStep(_index, std::move(step._track), false);
    }
    return *this;
}

Sequence& Sequence::Group(TweenBuilder step) & {
    if (TweenEngine* engine = LiveEngine()) {
        engine->AddStep(_index, std::move(step._track), true);
    }
    return *this;
}

// An index has meaning in its own engine's pool alone, so both builders must share one engine. If
// they do not, child keeps its slot and its destructor discards it on return.
Sequence& Sequence::Chain(Sequence child) & {
    TweenEngine* engine = LiveEngine();
    if (engine != nullptr && child.LiveEngine() == engine) {
        engine->AddChild(_index, child._index, false);
        // The parent's slot now refers to the child's and releases it with its own.
        child._engine = nullptr;
    }
    return *this;
}

Sequence& Sequence::Group(Sequence child) & {
    TweenEngine* engine = LiveEngine();
    if (engine != nullptr && child.LiveEngine() == engine) {
        engine->AddChild(_index, child._index, true);
        child._engine = nullptr;
    }
    return *this;
}

Sequence& Sequence::ChainCallback(std::function<void()> callback) & {
    if (TweenEngine* engine = LiveEngine()) {
        engine->AddCallback(_index, std::move(callback));
    }
    return *this;
}

Sequence& Sequence::ChainDelay(double seconds) & {
    if (TweenEngine* engine = LiveEngine()) {
        engine->AddDelay(_index, seconds);
    }
    return *this;
}

Sequence& Sequence::SetCycles(int cycles, CycleMode mode) & {
    if (TweenEngine* engine = LiveEngine()) {
        if (detail::SequenceSlot* s = engine->Building(_index)) {
            // -1 stays endless; 0 and anything below -1 become 1.
            s->cycles = cycles == -1 ? -1 : (cycles < 1 ? 1 : cycles);
            s->mode = mode;
        }
    }
    return *this;
}

Sequence& Sequence::SetEase(Ease ease) & {
    if (TweenEngine* engine = LiveEngine()) {
        if (detail::SequenceSlot* s = engine->Building(_index)) {
            s->ease = ease;
        }
    }
    return *this;
}

Sequence& Sequence::SetTime(TweenTime time) & {
    if (TweenEngine* engine = LiveEngine()) {
        if (detail::SequenceSlot* s = engine->Building(_index)) {
            s->time = time;
        }
    }
    return *this;
}

Sequence& Sequence::OnComplete(std::function<void()> callback) & {
    if (TweenEngine* engine = LiveEngine()) {
        if (detail::SequenceSlot* s = engine->Building(_index)) {
            s->onComplete = std::move(callback);
        }
    }
    return *this;
}

Sequence& Sequence::SetLifetime(std::weak_ptr<const void> token) & {
    if (TweenEngine* engine = LiveEngine()) {
        if (detail::SequenceSlot* s = engine->Building(_index)) {
            s->lifetime = std::move(token);
            // Kept apart from the token because an empty weak_ptr already counts as expired; a
            // sequence without a token would otherwise end at its first update.
            s->hasLifetime = true;
        }
    }
    return *this;
}

// Gives 0 once the sequence has been started or nested, since the builder then holds no slot.
double Sequence::durationSeconds() const {
    if (TweenEngine* engine = LiveEngine()) {
        if (detail::SequenceSlot* s = engine->Building(_index)) {
            return s->duration;
        }
    }
    return 0.0;
}

TweenHandle Sequence::Start() {
    return StartPlayed(0.0);
}

TweenHandle Sequence::StartPlayed(double playedSeconds) {
    TweenEngine* engine = LiveEngine();
    if (engine == nullptr) {
        return {};
    }
    const TweenHandle handle = engine->StartSequence(_index, playedSeconds);
    // The slot belongs to the engine from here on, so the destructor must not try to discard it.
    _engine = nullptr;
    return handle;
}

} // namespace bl
