/*
 * Passes each finger from the queued list to the down list, then drops it.
 */
#include "engine/ui/TapScript.h"

#include "engine/core/Input.h"

namespace bl {

void TapScript::Tap(glm::vec2 p) {
    _queued.push_back({_nextId++, p});
}

void TapScript::PushEvents() {
    for (const Finger& finger : _down) {
        Input::PushPointer({finger.id, PointerPhase::Up, finger.position.x, finger.position.y});
    }
    _down.clear();
    for (const Finger& finger : _queued) {
        Input::PushPointer({finger.id, PointerPhase::Down, finger.position.x, finger.position.y});
    }
    // The down list was emptied above, so this also leaves the queue empty for new taps.
    _down.swap(_queued);
}

} // namespace bl
