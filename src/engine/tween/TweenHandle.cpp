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

void TweenHandle::Stop() {
    if (_kind == Kind::None) {
        return;
    }
    if (TweenEngine* engine = TweenEngine::FindBySerial(_engine)) {
        engine->Stop(*this);
    }
}

} // namespace bl
