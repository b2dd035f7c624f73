/*
 * Reads the switch from the store at each call, so a change shows at once.
 */
#include "game/ReducedMotion.h"

#include "engine/core/SystemPreferences.h"
#include "engine/prefs/PlayerPrefs.h"

namespace bl::game {

bool ReducedMotion() {
    return PlayerPrefs::Default().GetBool(kReducedMotionKey, SystemPreferences::prefersReducedMotion());
}

} // namespace bl::game
