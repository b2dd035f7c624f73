#pragma once
// Shakes both cameras when the captain misses (ShakeItBaby) or is blocked (ShakeItBabyTwo). Every call
// starts a new shake on each shaker; it never stops one, so a miss and a block close together overlap and
// add up inside the camera-shake effect. Each shake that starts is traced as a `shake` record; with the
// reduced-motion switch on no shake starts.

#include "engine/render/ShakeDescription.h"
#include "engine/scene/Component.h"

namespace bl {
class CameraShaker;
}

namespace bl::game {

class ShakeIt : public Component {
public:
    CameraShaker* shakerOne = nullptr;
    CameraShaker* shakerTwo = nullptr;
    /// Played on a miss.
    ShakeDescription shakeData;
    /// Played on a block.
    ShakeDescription shakeDataTwo;

    /// Plays shakeData on shakerOne, then on shakerTwo.
    void ShakeItBaby();
    /// Plays shakeDataTwo on shakerOne, then on shakerTwo.
    void ShakeItBabyTwo();

private:
    void Play(const ShakeDescription& description);
};

} // namespace bl::game
