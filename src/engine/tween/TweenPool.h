#pragma once
// Pooled storage of the tween engine. Internal to the tween library. Slots never move once made (a
// callback may start new tweens while the engine walks the pool), and freed slots are reused, so a
// warm pool allocates nothing.

#include "engine/tween/TweenTrack.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace bl::detail {

template <typename T>
class StablePool {
public:
    static constexpr uint32_t kChunk = 256;

    T& operator[](uint32_t index) { return _chunks[index / kChunk][index % kChunk]; }
    const T& operator[](uint32_t index) const { return _chunks[index / kChunk][index % kChunk]; }

    /// A free slot's index; the slot keeps whatever its previous use left (capacity included).
    uint32_t Acquire() {
        if (_free.empty()) {
            const uint32_t base = static_cast<uint32_t>(_chunks.size()) * kChunk;
            _chunks.push_back(std::make_unique<T[]>(kChunk));
            _free.reserve(_free.size() + kChunk);
            for (uint32_t i = kChunk; i > 0; --i) {
                _free.push_back(base + i - 1);
            }
        }
        const uint32_t index = _free.back();
        _free.pop_back();
        return index;
    }
    void Release(uint32_t index) { _free.push_back(index); }
    uint32_t Capacity() const { return static_cast<uint32_t>(_chunks.size()) * kChunk; }

private:
    std::vector<std::unique_ptr<T[]>> _chunks;
    std::vector<uint32_t> _free;
};

enum class SlotState : uint8_t { Free, Building, Nested, Active, Dead };

// One running tween or sequence in the engine's list, in start order. The list is one contiguous array
// of small entries so that an update streams through it; what the per-frame path of a tween inside a
// cycle needs is here, everything else stays in the tween's slot (the list's slot numbers are kept in
// an array beside it).
struct alignas(32) RunEntry {
    double cycleStart = 0.0; // clock time where the current cycle's progress is 0
    alignas(void*) unsigned char context[sizeof(void*)] = {}; // a custom float setter's context
    // Infinite while the full update must run (near a cycle's ends, short cycles, sequences).
    float invDuration = std::numeric_limits<float>::infinity();
    float start = 0.0f; // a single value's start and end
    float end = 0.0f;
    uint8_t ease = 0;
    uint8_t flags = 0;
    uint16_t call = FloatCalls::kNone; // a custom float setter's function
};
static_assert(sizeof(RunEntry) == 32);

// What carries a tween over its cycles' ends without its slot, beside its RunEntry (read once a
// cycle): its timing as its track has it, and the local time last written at a cycle's end or by a
// full update.
struct alignas(64) CycleClock { // one cache line
    double stamp = 0.0;
    double delay = 0.0;
    double duration = 0.0;
    double local = 0.0;
    int cycles = 1;
};

struct TweenSlot {
    uint32_t generation = 1;
    SlotState state = SlotState::Free;
    bool updated = false;  // had its first update
    uint32_t run = 0;      // position in the run list
    uint32_t setter = ~0u; // a custom float's setter in the engine's setter pool, if it has one there
    TweenTrack track;
    double stamp = 0.0; // clock time of the start
    double lastElapsed = 0.0;
};

enum class ElementKind : uint8_t { Step, Callback, Delay, Child };

struct SequenceElement {
    ElementKind kind = ElementKind::Delay;
    double start = 0.0; // in the parent's timeline
    double span = 0.0;
    uint32_t child = 0;
    TweenTrack track;
    std::function<void()> callback;
};

struct SequenceSlot {
    std::vector<SequenceElement> elements;
    std::function<void()> onComplete;
    std::weak_ptr<const void> lifetime;
    bool hasLifetime = false;
    double duration = 0.0;  // one cycle
    double lastStart = 0.0; // start of the element added last, where a Group goes
    int cycles = 1;
    CycleMode mode = CycleMode::Restart;
    Ease ease = Ease::Linear;
    TweenTime time = TweenTime::Scaled;
    bool hasCallbacks = false; // anywhere inside, nested sequences included

    // Playback.
    double stamp = 0.0;
    double elapsed = 0.0; // sequence time processed so far
    double tau = 0.0;     // timeline position processed so far
    long completed = 0;   // cycles completed
    bool begun = false;   // the start point of the first cycle processed
    bool updated = false;

    uint32_t generation = 1;
    SlotState state = SlotState::Free;
};

} // namespace bl::detail
