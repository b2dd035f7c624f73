/*
 * Forwards each call to the engine found by its serial number; no pointer is kept, so a handle may
 * outlive its engine.
 */
#include "engine/tween/TweenHandle.h"

#include "engine/tween/TweenEngine.h"

namespace bl {

bool TweenHandle::IsActive() const {
    if (_kind == Kind::None) {
        return false;
    }
    const TweenEngine* engine = TweenEngine::FindBySerial(_engine);
    return engine != nullptr && engine->IsActive(*this);
}

double TweenHandle::PlayedSeconds() const {
    // A single tween gets 0 here even while it is active.
    if (_kind != Kind::Sequence) {
        return 0.0;
    }
    const TweenEngine* engine = TweenEngine::FindBySerial(_engine);
    return engine != nullptr ? engine->PlayedSeconds(*this) : 0.0;
}

void TweenHandle::Stop() {
    if (_kind == Kind::None) {
        return;
    }
    if (TweenEngine* engine = TweenEngine::FindBySerial(_engine)) {
        engine->Stop(*this);
    }
}

} // namespace bl
