/*
 * Tweens a source's volume through its getter and setter, tied to the object's lifetime because
 * both callbacks hold the source by reference.
 */
#include "engine/audio/AudioTweens.h"

#include "engine/audio/AudioSource.h"
#include "engine/scene/GameObject.h"
#include "engine/tween/Tweens.h"

namespace bl::Tweens {

TweenBuilder Volume(AudioSource& target, float end, double seconds) {
    return Float([&target] { return target.volume(); }, [&target](float v) { target.SetVolume(v); }, end,
                 seconds, target.gameObject().lifetime());
}

} // namespace bl::Tweens
