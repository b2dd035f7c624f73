/*
 * Hands one of two shake descriptions to both camera shakers. The two public methods only choose
 * the description; Play checks the reduced-motion switch, traces one record for the pair and then
 * starts each shaker in turn.
 */
#include "game/ShakeIt.h"

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/render/CameraShaker.h"
#include "engine/scene/GameObject.h"
#include "game/ReducedMotion.h"

namespace bl::game {

void ShakeIt::ShakeItBaby() { Play(shakeData); }

void ShakeIt::ShakeItBabyTwo() { Play(shakeDataTwo); }

void ShakeIt::Play(const ShakeDescription& description) {
    if (ReducedMotion()) {
        return;
    }
    if (Trace::Enabled()) {
        // An endless shake has no length to report, so its duration is traced as null.
        Trace::Emit("shake", {{"strength", description.strength},
                              {"roughness", description.roughness},
                              {"duration", description.endless ? nlohmann::json(nullptr)
                                                               : nlohmann::json(description.durationSeconds)}});
    }
    for (CameraShaker* shaker : {shakerOne, shakerTwo}) {
        // A scene without its shakers is a scene bug; say so rather than crash the frame.
        if (shaker == nullptr) {
            Log::Error("ShakeIt: a camera shaker is not set on '" + gameObject().name() + "'");
            // The other shaker still gets its shake.
            continue;
        }
        shaker->Shake(description);
    }
}

} // namespace bl::game
