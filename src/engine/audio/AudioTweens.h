#pragma once
// Volume steps for audio sources, in the tween library's own voice:
//
//     Sequence::Create()
//         .Chain(Tweens::Color(fadeImage, black, 0.5).From(clear))
//         .Group(Tweens::Volume(menuTrackAudio, 0.0f, 0.5).From(0.8f))
//         .Start();
//
// The step animates AudioSource::volume() (what is playing follows at once) and ends quietly when the
// source's object is destroyed. Main thread only.

#include "engine/tween/TweenBuilder.h"

namespace bl {

class AudioSource;

namespace Tweens {

/// To volume `end` (0 to 1) over `seconds`.
TweenBuilder Volume(AudioSource& target, float end, double seconds);

} // namespace Tweens
} // namespace bl
