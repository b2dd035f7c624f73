#pragma once
// A component that plays clips: one clip of its own with Play and Stop (a music track, a loop), and
// any number of overlapping one-shots with PlayOneShot. Its output goes through a mixer group.
//
//     AudioSource& audio = object.AddComponent<AudioSource>();
//     audio.output = mixer.FindGroup("SFX");
//     audio.PlayOneShot(plopClip, 0.85f);   // at once; another one-shot never cuts it short
//
// To play a clip at a later moment, put the one-shot in a tween sequence's callback or a routine, so
// that it follows scaled time like the animation around it. Every start is traced as a `sound` record
// (`music` on a music group). Without an installed audio system nothing plays and one line is logged.
// Main thread only.

#include "engine/audio/AudioBackend.h"
#include "engine/scene/Component.h"

#include <string>

namespace bl {

class AudioClip;
class AudioMixerGroup;

class AudioSource : public Component {
public:
    /// The clip of Play; one-shots name their own.
    const AudioClip* clip = nullptr;
    /// The mixer group the output goes through; nullptr plays at full level, outside any group.
    AudioMixerGroup* output = nullptr;
    /// Play repeats the clip until Stop.
    bool loop = false;
    /// Play starts whenever the source is enabled (and so when its scene activates).
    bool playOnAwake = false;
    /// The name in trace records: the field that holds the source. Empty: the object's name.
    std::string traceName;
    /// Play's clip arrives after the source is made (a track fetched once the game runs): until
    /// ClipArrived, Play and playOnAwake only remember that the source should be playing, and Stop
    /// forgets it.
    bool clipComesLater = false;

    /// Volume in [0, 1]; applies at once to everything the source is playing, one-shots included.
    float volume() const { return _volume; }
    void SetVolume(float volume);

    /// Plays `clip` from its beginning, replacing what an earlier Play started; one-shots play on.
    void Play();
    /// Stops Play's clip and every one-shot of this source.
    void Stop();
    /// Plays `oneShot` once at `volumeScale` (0 to 1) × volume, overlapping whatever else plays.
    /// A null clip logs an error and plays nothing.
    void PlayOneShot(const AudioClip* oneShot, float volumeScale = 1.0f);
    /// Whether Play's clip is playing.
    bool isPlaying() const;
    /// Play's clip, for a source whose clip comes later: a source that should be playing by now starts
    /// it from its beginning, as Play would have.
    void ClipArrived(const AudioClip* arrived);

    /// The name trace records use for this source.
    const std::string& TraceName() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    float _volume = 1.0f;
    VoiceId _playVoice = 0;
    // Play was asked for while the clip had not come yet.
    bool _playWanted = false;
};

} // namespace bl
