/*
 * Forwards the enable switch and routine calls of a component to the running engine, which holds
 * the routines and calls the handlers.
 */
#include "engine/scene/Component.h"

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"

#include <utility>

namespace bl {

Transform& Component::transform() const { return _gameObject->transform(); }

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled) {
        return;
    }
    // Stored before the engine is told, because OnEnabledChanged reads the flag to pick between
    // OnEnable and OnDisable.
    _enabled = enabled;
    Engine::Current().OnEnabledChanged(*this);
}

bool Component::isActiveAndEnabled() const {
    return _enabled && _awoken && !_destroyed && _gameObject->activeInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine) { return Engine::Current().StartRoutine(*this, std::move(routine)); }

void Component::StopRoutine(RoutineHandle handle) { Engine::Current().StopRoutine(handle); }

void Component::StopAllRoutines() { Engine::Current().StopRoutinesOf(*this); }

} // namespace bl
