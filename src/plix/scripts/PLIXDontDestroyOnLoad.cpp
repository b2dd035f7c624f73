/*
 * Marks its object to survive scene loads, then deactivates it if asked to.
 */
#include "plix/scripts/PLIXDontDestroyOnLoad.h"

#include "engine/scene/Engine.h"

namespace bl::plix {

void PLIXDontDestroyOnLoad::Awake() {
    Engine::Current().DontDestroyOnLoad(gameObject());
    if (hideAfterInitSetup) {
        gameObject().SetActive(false);
    }
}

} // namespace bl::plix
