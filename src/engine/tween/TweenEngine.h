#pragma once
// The tween engine: owns every running tween and sequence in pools and advances them. One engine is
// current at a time (the newest alive); TweenBuilder::Start and Sequence::Create use it.
//
// Two clocks, scaled and real seconds in double precision. Standalone (tests, tools) the engine keeps
// its own clocks and Advance() moves them; InstallTweens makes it follow the frame clock (Time) and
// update in the frame's Tweens phase. A tween is stamped with its clock's time when started (outside an
// update: the clock's current time; from a callback: that callback's moment), so no time is lost. On
// the frame clock that means: started by a button handler (input phase), a tween gets the whole frame;
// started in a component's Update, it begins at that frame's time and first moves in the next frame.
//
// Each update brings every tween and sequence, in start order, from where it was to the clock's time;
// within one tween or sequence every event of the interval (t0, t1] runs in time order (insertion
// order for equal times), with every step brought to the event's time before its callback. A zero-
// length tween or sequence completes at most one cycle per update. Nothing is allocated per update
// once the pools are warm. Main thread only; callbacks may start and stop tweens, not call Advance.

#include "engine/tween/Sequence.h"
#include "engine/tween/TweenBuilder.h"
#include "engine/tween/TweenHandle.h"
#include "engine/tween/TweenPool.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace bl {

class Engine;

class TweenEngine {
public:
    TweenEngine();
    ~TweenEngine();
    TweenEngine(const TweenEngine&) = delete;
    TweenEngine& operator=(const TweenEngine&) = delete;

    /// The current engine, or nullptr.
    static TweenEngine* Current() { return s_current; }

    /// Standalone: moves the scaled and real clocks on by these seconds (negatives count as 0) and
    /// updates.
    void Advance(double scaledSeconds, double realSeconds);
    void Advance(double seconds) { Advance(seconds, seconds); }
    /// From now on the clocks are Time::time() and Time::unscaledTime(); Advance is then refused.
    void FollowFrameClock();
    /// Brings everything to the clocks' current time.
    void Update();

    /// The clock's current time in seconds.
    double Now(TweenTime time) const;

    int ActiveTweenCount() const;
    int ActiveSequenceCount() const;
    /// Stops everything where it stands.
    void StopAll();

private:
    friend class TweenBuilder;
    friend class Sequence;
    friend class TweenHandle;

    // RunEntry flags.
    static constexpr uint8_t kBackwards = 1;
    static constexpr uint8_t kSimple = 2; // a custom float with nothing to watch
    static constexpr uint8_t kRealTime = 4;
    static constexpr uint8_t kSequence = 8;
    static constexpr uint8_t kLoops = 16; // cycle ends with nothing to call: the frame's loop takes them
    static constexpr uint8_t kYoyo = 32;
    static constexpr uint32_t kNoSetter = ~0u;
    // How timeline positions of the root sequence being played map to its clock.
    struct RootCursor {
        double base = 0.0;     // clock time of the current cycle's start
        double length = 0.0;   // one cycle
        double fallback = 0.0; // for eased timelines: the update's time
        bool linear = true;
        bool backwards = false;
        TweenTime time = TweenTime::Scaled;
    };

    static TweenEngine* FindBySerial(uint32_t serial);

    // Handles.
    TweenHandle StartTween(detail::TweenTrack&& track);
    bool IsActive(const TweenHandle& handle) const;
    double PlayedSeconds(const TweenHandle& handle) const;
    void Stop(const TweenHandle& handle);
    void KillTween(uint32_t index);
    void KillSequence(uint32_t index);

    // Builders.
    uint32_t serial() const { return _serial; }
    uint32_t CreateSequence();
    detail::SequenceSlot* Building(uint32_t index);
    void AddStep(uint32_t sequence, detail::TweenTrack&& track, bool grouped);
    void AddChild(uint32_t sequence, uint32_t child, bool grouped);
    void AddCallback(uint32_t sequence, std::function<void()>&& callback);
    void AddDelay(uint32_t sequence, double seconds);
    TweenHandle StartSequence(uint32_t sequence, double playedSeconds);
    void DiscardSequence(uint32_t sequence);
    void ReleaseSequence(uint32_t sequence);

    // Playback.
    void Compact();
    void UpdateTween(uint32_t index);
    /// Carries the looping tween of run entry `run` over a cycle's end as the full update would, from
    /// the run list alone; false when the full update must do it.
    bool NextCycle(size_t run);
    /// Fills a tween's per-frame fields from its state after a full update.
    void Refresh(uint32_t index);
    void UpdateSequence(uint32_t index);
    double StampFor(TweenTime time) const;
    void FireCallback(const std::function<void()>& callback, double eventTime, TweenTime time);
    /// Brings a step to local time `to`; false when the item being updated was stopped meanwhile.
    bool TrackTo(detail::TweenTrack& track, double to, bool fire, double eventBase, TweenTime time,
                 bool backward = false);
    bool MoveNode(uint32_t node, double target, bool silent, bool root);
    bool Move(uint32_t node, double from, double to, bool silent, bool root);
    bool TimelineMove(uint32_t node, double from, double to, bool root);
    void CollectEvents(uint32_t node, double lo, double hi, double offset, double sign);
    bool Pass(uint32_t node, double from, double to, bool inclusive, bool root);
    void BringSteps(uint32_t node, double to, bool forward);
    void SilentPass(uint32_t node, double to, bool forward);
    void BeginCycle(uint32_t node, long cycle, bool root);
    bool CompleteCycle(uint32_t node, long cycle, bool root);
    void SetRootCycle(long cycle);
    double RootTimeAt(double tau) const;
    static long CycleOf(const detail::SequenceSlot& s, double elapsed);
    static bool Backwards(const detail::SequenceSlot& s, long cycle);
    static double TauAt(const detail::SequenceSlot& s, long cycle, double u);

    static inline TweenEngine* s_current = nullptr;
    static inline uint32_t s_nextSerial = 1;

    uint32_t _serial;
    bool _followFrameClock = false;
    double _now[2] = {0.0, 0.0};    // own clocks (standalone)
    double _prev[2] = {0.0, 0.0};   // clock times of the previous update
    double _target[2] = {0.0, 0.0}; // clock times of the update in progress

    detail::StablePool<detail::TweenSlot> _tweens;
    detail::StablePool<std::function<void(float)>> _setters; // of custom floats
    detail::StablePool<detail::SequenceSlot> _sequences;
    std::vector<detail::RunEntry> _run;      // in start order
    std::vector<uint32_t> _runSlots;         // the slot of each entry of _run
    std::vector<detail::CycleClock> _clocks; // beside _run, for the looping tweens' cycle ends
    std::vector<double> _events;             // scratch, used as a stack by nested sequences
    int _liveTweens = 0;
    int _liveSequences = 0;
    bool _anyDead = false; // something ended since the last compaction
    bool _updating = false;
    bool _abort = false; // the item being updated was stopped
    bool _processingSequence = false;
    uint32_t _processing = 0;
    double _eventTime = 0.0; // clock time of the event being run
    TweenTime _eventKind = TweenTime::Scaled;
    RootCursor _root;
};

/// Creates a tween engine that follows the frame clock and adds its update to the engine's Tweens phase.
void InstallTweens(Engine& engine);

} // namespace bl
