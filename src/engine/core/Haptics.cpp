/*
 * Records a usable vibration request before handing it to the backend.
 */
#include "engine/core/Haptics.h"

#include "engine/core/Trace.h"

#include <algorithm>

namespace bl {

void Haptics::Rumble(float strength, float seconds) {
    const float s = std::clamp(strength, 0.0f, 1.0f);
    // Written as negated comparisons so that NaN is turned away too.
    if (!(s > 0.0f) || !(seconds > 0.0f)) {
        return;
    }
    if (Trace::Enabled()) {
        Trace::Emit("haptics", {{"strength", s}, {"seconds", seconds}});
    }
    if (s_backend != nullptr) {
        s_backend->Rumble(s, seconds);
    }
}

} // namespace bl
