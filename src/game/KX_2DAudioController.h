#pragma once
// Plays one of its clips on request, for scene events (button presses, animation events) bound to its
// two operations: SetCuurentAudioClip chooses the clip of the audio source on the same object,
// PlayCurrentAudioClip plays it once as a one-shot, overlapping any still playing. No code of the game
// calls these; the scene binds them. Main thread only.

#include "engine/scene/Component.h"

#include <vector>

namespace bl {
class AudioClip;
class AudioSource;
} // namespace bl

namespace bl::game {

class KX_2DAudioController : public Component {
public:
    /// The clips it can play; set by the scene.
    std::vector<const AudioClip*> audioClips;

    /// Finds the audio source on this object.
    void Awake() override;

    /// The source's current clip becomes audioClips[index]. An index outside the array logs an error
    /// and leaves the current clip as it was.
    void SetCuurentAudioClip(int index);
    /// Plays the current clip once at `volume` (0 to 1) as a one-shot. With no current clip nothing
    /// plays and a warning is logged.
    void PlayCurrentAudioClip(float volume);

private:
    AudioSource* _audioSource = nullptr;
};

} // namespace bl::game
