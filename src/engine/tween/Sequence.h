#pragma once
// A timeline of tween steps, callbacks, delays and nested sequences, built in order and then started:
//
//     Sequence::Create()
//         .Chain(Tweens::Vec4(getColour, setColour, white, 1.0))
//         .ChainDelay(1.0)
//         .ChainCallback([this] { ShowThree(); })
//         .Start();
//
// Chain adds an element that starts when everything added before it has ended; Group adds a step (or
// nested sequence) that starts together with the element added just before it, even when that is a
// delay or a callback (at the very start: at 0). A callback has no length. The sequence has its own
// cycles (-1 for ever), cycle mode, ease over its whole timeline (linear unless set), time kind and
// completion callback, which runs for every completed cycle. Restart cycles replay the steps from their
// first captured start values; yoyo cycles play the timeline backwards, running its callbacks again on
// the way back (completion callbacks of steps and nested sequences run on forward completions only).
//
// A Sequence is the builder; it lives in the current TweenEngine's pool (so building allocates nothing
// once the pool is warm). Move-only; a builder that is never started is discarded with it. Each setter
// has an lvalue and an rvalue form so that `Sequence::Create().Group(a).Group(b)` can be passed on to
// Chain. Main thread only.

#include "engine/tween/TweenBuilder.h"
#include "engine/tween/TweenHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace bl {

class TweenEngine;

class Sequence {
public:
    /// A new empty sequence in the current engine. Without an engine it logs an error; the builder then
    /// ignores everything and Start() returns an empty handle.
    static Sequence Create();

    Sequence() = default;
    ~Sequence();
    Sequence(Sequence&& other) noexcept;
    Sequence& operator=(Sequence&& other) noexcept;
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    Sequence& Chain(TweenBuilder step) &;
    Sequence& Group(TweenBuilder step) &;
    /// Nested sequences keep their own cycles (endless is taken as one, with a log line), mode and ease;
    /// their time kind is the parent's.
    Sequence& Chain(Sequence child) &;
    Sequence& Group(Sequence child) &;
    Sequence& ChainCallback(std::function<void()> callback) &;
    /// Negative delays are taken as 0.
    Sequence& ChainDelay(double seconds) &;
    Sequence& SetCycles(int cycles, CycleMode mode = CycleMode::Restart) &;
    Sequence& SetEase(Ease ease) &;
    Sequence& SetTime(TweenTime time) &;
    Sequence& OnComplete(std::function<void()> callback) &;
    /// The whole sequence ends quietly once `token` expires (for callbacks that reach into an object).
    Sequence& SetLifetime(std::weak_ptr<const void> token) &;

    Sequence&& Chain(TweenBuilder step) && { return std::move(Chain(std::move(step))); }
    Sequence&& Group(TweenBuilder step) && { return std::move(Group(std::move(step))); }
    Sequence&& Chain(Sequence child) && { return std::move(Chain(std::move(child))); }
    Sequence&& Group(Sequence child) && { return std::move(Group(std::move(child))); }
    Sequence&& ChainCallback(std::function<void()> callback) && {
        return std::move(ChainCallback(std::move(callback)));
    }
    Sequence&& ChainDelay(double seconds) && { return std::move(ChainDelay(seconds)); }
    Sequence&& SetCycles(int cycles, CycleMode mode = CycleMode::Restart) && {
        return std::move(SetCycles(cycles, mode));
    }
    Sequence&& SetEase(Ease ease) && { return std::move(SetEase(ease)); }
    Sequence&& SetTime(TweenTime time) && { return std::move(SetTime(time)); }
    Sequence&& OnComplete(std::function<void()> callback) && {
        return std::move(OnComplete(std::move(callback)));
    }
    Sequence&& SetLifetime(std::weak_ptr<const void> token) && {
        return std::move(SetLifetime(std::move(token)));
    }

    /// Length of one cycle in seconds, as built so far.
    double durationSeconds() const;

    /// Starts it; the builder is left empty.
    TweenHandle Start();
    /// Starts it as if it had started `playedSeconds` of its clock ago (a loop rebuilt mid-way, e.g. for a
    /// new screen size): its next update plays everything from its start up to there, callbacks in order.
    TweenHandle StartPlayed(double playedSeconds);

private:
    friend class TweenEngine;
    Sequence(TweenEngine* engine, uint32_t serial, uint32_t index)
        : _engine(engine), _serial(serial), _index(index) {}
    /// The engine if this builder still refers to a live one.
    TweenEngine* LiveEngine() const;
    void Release();

    TweenEngine* _engine = nullptr;
    uint32_t _serial = 0;
    uint32_t _index = 0;
};

} // namespace bl
