#pragma once
// Routines: C++20 coroutines that run on the main thread in steps, each ending with a wait. A routine is
// started by its owning component (Component::StartRoutine), runs at once up to its first wait, and is
// resumed by the engine in the frame's routine step when the wait is over:
//
//     Routine Blink() {
//         co_await WaitForSeconds{0.5f};       // seconds of scaled time
//         co_await WaitForSecondsRealtime{1};  // seconds of real time
//         co_await WaitForFrame{};             // the next frame
//         co_await StartRoutine(Other());      // another routine, to its end
//     }
//
// Every wait lasts at least until the next frame. A routine ends when its body returns, when it is
// stopped, or when its owner's object is destroyed.

#include "engine/core/Coroutine.h"
#include <cstdint>
#include <exception>
#include <utility>

namespace bl {

/// Identifies a started routine; 0 is "none". A handle of a routine that has ended is simply stale.
using RoutineHandle = uint64_t;

struct WaitForFrame {};
struct WaitForSeconds {
    float seconds = 0.0f;
};
struct WaitForSecondsRealtime {
    float seconds = 0.0f;
};

enum class RoutineWait : uint8_t { Frame, ScaledSeconds, RealSeconds, Routine };

class Routine {
public:
    struct promise_type {
        RoutineWait wait = RoutineWait::Frame;
        double remaining = 0.0;
        RoutineHandle other = 0;

        Routine get_return_object() {
            return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
        }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }

        coro::suspend_always await_transform(WaitForFrame) {
            wait = RoutineWait::Frame;
            return {};
        }
        coro::suspend_always await_transform(WaitForSeconds w) {
            wait = RoutineWait::ScaledSeconds;
            remaining = w.seconds;
            return {};
        }
        coro::suspend_always await_transform(WaitForSecondsRealtime w) {
            wait = RoutineWait::RealSeconds;
            remaining = w.seconds;
            return {};
        }
        coro::suspend_always await_transform(RoutineHandle routine) {
            wait = RoutineWait::Routine;
            other = routine;
            return {};
        }
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : _h(h) {}
    Routine(Routine&& other) noexcept : _h(std::exchange(other._h, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            _h = std::exchange(other._h, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    /// Hands the coroutine to the scheduler.
    Handle Release() { return std::exchange(_h, {}); }

private:
    void Reset() {
        if (_h) {
            _h.destroy();
            _h = {};
        }
    }
    Handle _h{};
};

} // namespace bl
