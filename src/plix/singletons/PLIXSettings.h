#pragma once
// The audio settings: owns the game's mixer and switches its music and sound-effect groups between
// silent (−80 dB) and full level (0 dB). The options' switches call the four operations; whether music
// and sound are on is stored by the options, not here. The mixer comes from the singleton template:
//
//     SingletonTemplate<PLIXSettings>::Set([](GameObject&, PLIXSettings& s) { s.SetAudioMixer(&mixer); });
//
// Waking up and starting both set the target frame rate to 60. Main thread only.

#include "engine/scene/PersistentSingleton.h"

namespace bl {
class AudioMixer;
}

namespace bl::plix {

class PLIXSettings : public PersistentSingleton<PLIXSettings> {
public:
    static constexpr const char* kMusicVolume = "MusicVolume";
    static constexpr const char* kSfxVolume = "SFXVolume";
    static constexpr int kTargetFrameRate = 60;

    /// The game's mixer; nullptr until the template sets one.
    bl::AudioMixer* AudioMixer() const { return _audioMixer; }
    /// For the singleton template.
    void SetAudioMixer(bl::AudioMixer* mixer) { _audioMixer = mixer; }

    /// "MusicVolume" to −80 dB.
    void MuteMusic();
    /// "MusicVolume" to 0 dB, whatever it was before.
    void UnmuteMusic();
    /// "SFXVolume" to −80 dB.
    void MuteAudio();
    /// "SFXVolume" to 0 dB.
    void UnmuteAudio();

    void Awake() override;
    void Start() override;

private:
    void SetVolume(const char* parameter, float decibels);

    bl::AudioMixer* _audioMixer = nullptr;
};

} // namespace bl::plix
