/*
 * Keeps the list of living engines, their clocks and the moment at which a newly started tween
 * begins. Time comes either from Advance, which adds to the engine's own clocks and then updates,
 * or from the frame clock, never from both. While an update runs, FireCallback records the event's
 * time and StampFor reads it back.
 */
#include "engine/tween/TweenEngine.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Engine.h"
#include "engine/tween/TweenTiming.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace bl {

using detail::Clock;

namespace {

std::vector<TweenEngine*>& Registry() {
    static std::vector<TweenEngine*> engines;
    return engines;
}

} // namespace

// Serials count up from 1, so the 0 of an empty handle does not match the first engines.
TweenEngine::TweenEngine() : _serial(s_nextSerial++) {
    Registry().push_back(this);
    s_current = this;
    _run.reserve(1024);
    _runSlots.reserve(1024);
    _clocks.reserve(1024);
    _events.reserve(256);
}

TweenEngine::~TweenEngine() {
    auto& engines = Registry();
    engines.erase(std::remove(engines.begin(), engines.end(), this), engines.end());
    // With engines A, B and C, destroying B leaves C current; destroying C then makes A current.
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
    // Starts the interval that StampFor measures at the present instead of at 0.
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
    // Infinity and NaN count as 0 too; once added to the sum, either would stay in the clock for
    // good.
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
    // If the scaled clock goes from 10 to 10.5 and the real one from 20 to 21, an event at scaled
    // 10.25 gives f = 0.5 and a real stamp of 20.5. A clock that stood still gives f = 1, the end
    // of the other clock's interval.
    const double f = span > 0.0 ? std::clamp((_eventTime - _prev[k]) / span, 0.0, 1.0) : 1.0;
    return _prev[j] + f * (_target[j] - _prev[j]);
}

int TweenEngine::ActiveTweenCount() const {
    return _liveTweens;
}
int TweenEngine::ActiveSequenceCount() const {
    return _liveSequences;
}

void TweenEngine::FireCallback(const std::function<void()>& callback, double eventTime, TweenTime time) {
    if (!callback) {
        return;
    }
    // Must be set before the call, since a tween started inside the callback takes its stamp from
    // these.
    _eventTime = eventTime;
    _eventKind = time;
    callback();
}

void InstallTweens(Engine& engine) {
    auto tweens = std::make_shared<TweenEngine>();
    tweens->FollowFrameClock();
    // The lambda's shared_ptr keeps the tween engine alive after this function returns.
    engine.AddSystem(FramePhase::Tweens, [tweens] { tweens->Update(); });
}

} // namespace bl
